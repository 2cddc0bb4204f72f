// A conversation's "Options" button with one destructive item. The menu opens
// to the right of the button, below it in a narrow window, 192 px wide.
import { MoreHorizontal } from "lucide-react";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger, cx } from "../ui";
import { useTexts } from "../texts/useTexts";
import { useSidebarState } from "./sidebarState";

export function OptionsMenu({ item, onChoose, className }: { item: string; onChoose: () => void; className?: string }) {
  const t = useTexts();
  const narrow = useSidebarState((s) => s.narrow);
  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger
        aria-label={t.conversationOptions}
        title={t.conversationOptions}
        className={cx(
          "inline-flex size-6 shrink-0 items-center justify-center rounded-md text-fg-muted hover:bg-surface hover:text-fg [&_svg]:size-4",
          className,
        )}
      >
        <MoreHorizontal aria-hidden />
      </DropdownMenuTrigger>
      <DropdownMenuContent side={narrow ? "bottom" : "right"} align="start" className="w-48">
        <DropdownMenuItem destructive onSelect={onChoose}>
          {item}
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
