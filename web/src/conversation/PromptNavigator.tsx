// A strip of marks at the right edge, one per prompt of the user, with a
// panel of their labels; both jump to a prompt.
import { useEffect, useRef, useState } from "react";
import { useTexts } from "../texts/useTexts";
import { cx } from "../ui";
import { markWindow, type Prompt } from "./prompts";

export interface PromptNavigatorProps {
  prompts: Prompt[];
  activeId: string | null;
  onJump(id: string): void;
  native: string;
  ai: string;
}

export function PromptNavigator({ prompts, activeId, onJump, native, ai }: PromptNavigatorProps) {
  const texts = useTexts();
  const panel = useRef<HTMLUListElement>(null);
  const activeIndex = prompts.findIndex((p) => p.id === activeId);
  const { start, end } = markWindow(activeIndex, prompts.length);
  // The labels are drawn only while the panel is open: a long session has
  // thousands of prompts.
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const open = hovered || focused;

  // Keep the active label in view inside the panel only (never the page).
  useEffect(() => {
    const list = panel.current;
    const item = list?.querySelector<HTMLElement>('[aria-current="location"]');
    if (!list || !item) return;
    const top = item.offsetTop;
    const bottom = top + item.offsetHeight;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
  }, [activeId, open]);

  return (
    <nav
      aria-label={texts.jumpTo}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(false);
      }}
      className="group/nav absolute top-1/2 right-1.5 z-10 flex -translate-y-1/2 items-center"
    >
      <ul
        ref={panel}
        className={cx(
          "absolute top-1/2 right-full mr-1 max-h-[60vh] w-64 -translate-y-1/2 overflow-y-auto rounded-lg border border-line bg-surface-raised p-1 shadow-popover",
          // Closed, it stays in the tab order (a label's focus opens it).
          "transition-opacity",
          open ? "opacity-100" : "pointer-events-none opacity-0",
        )}
      >
        {(open ? prompts : prompts.slice(start, end)).map((p) => (
          <li key={p.id}>
            <button
              type="button"
              lang={p.side === "native" ? native : ai}
              aria-current={p.id === activeId ? "location" : undefined}
              onClick={() => onJump(p.id)}
              className={cx(
                "block w-full truncate rounded-md px-2 py-1 text-left text-[13px] hover:bg-surface-muted",
                p.id === activeId ? "bg-accent-soft text-accent" : "text-fg",
              )}
            >
              {p.label}
            </button>
          </li>
        ))}
      </ul>
      <div aria-hidden className="flex flex-col items-end gap-1 py-2 pl-2">
        {prompts.slice(start, end).map((p) => (
          <div
            key={p.id}
            data-mark={p.id}
            onClick={() => onJump(p.id)}
            className="group/mark flex h-2 w-4 cursor-pointer items-center justify-end"
          >
            <span
              className={cx(
                "block h-0.5 rounded-full transition-all",
                p.id === activeId ? "w-4 bg-fg" : "w-2 bg-fg-faint group-hover/mark:w-3 group-hover/mark:bg-fg-muted",
              )}
            />
          </div>
        ))}
      </div>
    </nav>
  );
}
