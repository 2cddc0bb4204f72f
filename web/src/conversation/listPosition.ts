// Where the conversation list stands: following its bottom ("stuck") while
// the user reads the end, and otherwise keeping the passage they read in
// place whatever changes around it. Any scroll that is not the list's own
// (keys, scrollbar, wheel, touch) decides anew whether it follows the bottom.
import { anchorShift, findAnchor, type AnchorPoint } from "./readingAnchor";

export const NEAR_BOTTOM = 60;

interface Mark {
  path: AnchorPoint[];
  scrollTop: number;
  scrollHeight: number;
}

export class ListPosition {
  stuck = true;
  // The scroll top the list set last: a scroll that reports it is its own.
  private own: number | null = null;
  // Where things stood when the list last looked.
  private mark: Mark | null = null;
  // The frame that will look at the content's change before it paints.
  private frame = 0;
  // A smooth scroll of the list's own under way: every scroll between where
  // it began and where it goes is one of its steps, not the user's.
  private glide: { from: number; to: number } | null = null;

  constructor(
    private readonly list: () => HTMLElement | null,
    private readonly column: () => HTMLElement | null,
  ) {}

  // A scroll event: someone else's scroll decides whether the list follows
  // its bottom; then what the user reads stays where their scroll put it.
  scrolled(): void {
    this.notice();
    if (!this.stuck) this.restore();
    this.remember();
  }

  // The content changed (new passages, pages, pictures, cards): follow the
  // bottom, or keep the passage the user reads where it was.
  changed(): void {
    this.notice();
    if (this.stuck) this.toBottom();
    else this.restore();
    this.remember();
  }

  // The same, once for every drawing before the next paint: each look lays
  // the page out, and a drawing that follows another before the paint (a
  // translation failing at once) would lay it out again.
  changedBeforePaint(): void {
    if (this.frame !== 0) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.changed();
    });
  }

  dispose(): void {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  stick(): void {
    this.glide = null;
    this.stuck = true;
    this.toBottom();
    this.remember();
  }

  // Scrolls to a position of the list's own choosing, leaving the bottom.
  jump(top: number): void {
    this.glide = null;
    this.stuck = false;
    this.set(top);
    this.remember();
  }

  // Scrolls smoothly to a position of the list's own choosing, leaving the
  // bottom. Its first steps may still lie near the bottom: they are not the
  // user coming back to it.
  glideTo(top: number): void {
    const el = this.list();
    if (!el) return;
    this.stuck = false;
    this.glide = { from: el.scrollTop, to: Math.max(0, Math.min(top, el.scrollHeight - el.clientHeight)) };
    el.scrollTo({ top, behavior: "smooth" });
  }

  // The user scrolls (wheel, touch, keys, a press on the scrollbar): a
  // smooth scroll under way is theirs to stop.
  userScrolls = (): void => {
    this.glide = null;
  };

  // Letting go of the bottom without moving (a smooth jump follows, or the
  // passage in view unfolds).
  release = (): void => {
    this.stuck = false;
  };

  private set(top: number): void {
    const el = this.list();
    if (!el) return;
    el.scrollTop = top;
    this.own = el.scrollTop;
  }

  private toBottom(): void {
    const el = this.list();
    if (el) this.set(el.scrollHeight);
  }

  // A scroll since the list last looked that is not its own, reported or not
  // yet: near the bottom as the user saw it (before the content changed) or
  // as it is now (a shrinking content pulls the position down with it)
  // follows the bottom.
  private notice(): void {
    const el = this.list();
    if (!el) return;
    const top = el.scrollTop;
    if (this.onGlide(top)) return;
    if (this.mark && Math.abs(top - this.mark.scrollTop) < 1) return;
    if (this.own !== null && Math.abs(top - this.own) < 1) return;
    this.own = null;
    const seen = this.mark?.scrollHeight ?? el.scrollHeight;
    const distance = Math.min(seen, el.scrollHeight) - top - el.clientHeight;
    this.stuck = distance < NEAR_BOTTOM;
  }

  // Whether `top` is a step of the smooth scroll under way; it ends where it
  // was going, or at a scroll that is none of its steps.
  private onGlide(top: number): boolean {
    const glide = this.glide;
    if (!glide) return false;
    if (top < Math.min(glide.from, glide.to) - 1 || top > Math.max(glide.from, glide.to) + 1) {
      this.glide = null;
      return false;
    }
    if (Math.abs(top - glide.to) < 1) this.glide = null;
    return true;
  }

  // The anchor goes back to where it stood, moved only by the scrolls made
  // since it was measured.
  private restore(): void {
    const el = this.list();
    const mark = this.mark;
    if (!el || !mark || mark.path.length === 0) return;
    const shift = anchorShift(el, mark.path);
    if (shift === null) return;
    const scrolled = el.scrollTop - mark.scrollTop;
    const moved = shift + scrolled;
    if (Math.abs(moved) < 1) return;
    this.set(el.scrollTop + moved);
    // Setting the position stops a smooth scroll: it goes on from here to
    // where its target now stands.
    const glide = this.glide;
    if (glide) {
      this.glide = { from: el.scrollTop, to: Math.max(0, Math.min(glide.to + moved, el.scrollHeight - el.clientHeight)) };
      el.scrollTo({ top: this.glide.to, behavior: "smooth" });
    }
  }

  private remember(): void {
    const el = this.list();
    const column = this.column();
    if (!el || !column) {
      this.mark = null;
      return;
    }
    this.mark = { path: findAnchor(el, column), scrollTop: el.scrollTop, scrollHeight: el.scrollHeight };
  }
}
