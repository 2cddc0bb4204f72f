// The passage the user reads, found so that the list can keep it in place
// while passages come, go or change size around it: the first element that
// starts inside the visible part of the list, looked for inside the element
// that straddles the list's top, down to the smallest one.

// Elements that never serve as the anchor (the button that adds earlier pages
// stays at the top while the page it adds goes in below it).
export const NO_ANCHOR = "data-no-anchor";

const DEPTH = 10;

export interface AnchorPoint {
  element: Element;
  // Its top, in px below the list's top, when measured.
  top: number;
}

function usable(element: Element): boolean {
  return !element.hasAttribute(NO_ANCHOR);
}

// The first child whose bottom lies below `viewTop`: children stand one under
// the other or side by side, so halving finds it (a long text has thousands).
function firstReaching(children: Element[], viewTop: number): number {
  let low = 0;
  let high = children.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (children[mid].getBoundingClientRect().bottom <= viewTop) low = mid + 1;
    else high = mid;
  }
  return low;
}

function scan(children: Element[], start: number, viewTop: number, viewBottom: number, depth: number, path: AnchorPoint[], listTop: number): void {
  for (let i = start; i < children.length; i++) {
    const child = children[i];
    if (!usable(child)) continue;
    const box = child.getBoundingClientRect();
    if (box.height === 0 && box.width === 0) continue;
    if (box.bottom <= viewTop) continue;
    if (box.top >= viewBottom) return;
    path.push({ element: child, top: box.top - listTop });
    // It starts in view: nothing smaller is needed.
    if (box.top >= viewTop || depth === 0) return;
    const inner = [...child.children];
    scan(inner, firstReaching(inner, viewTop), viewTop, viewBottom, depth - 1, path, listTop);
    return;
  }
}

// From the outermost element to the innermost one; empty when nothing is drawn
// in view.
export function findAnchor(list: Element, column: Element): AnchorPoint[] {
  const view = list.getBoundingClientRect();
  const children = [...column.children];
  const path: AnchorPoint[] = [];
  scan(children, firstReaching(children, view.top), view.top, view.bottom, DEPTH, path, view.top);
  return path;
}

// How far the anchor moved since it was measured, by the innermost element
// still on the page; null when none is.
export function anchorShift(list: Element, path: AnchorPoint[]): number | null {
  const listTop = list.getBoundingClientRect().top;
  for (let i = path.length - 1; i >= 0; i--) {
    const { element, top } = path[i];
    if (element.isConnected) return element.getBoundingClientRect().top - listTop - top;
  }
  return null;
}
