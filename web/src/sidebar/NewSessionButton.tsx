// "New session": shows the draft conversation and puts the focus in the box.
import { SquarePen } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { NEW_SESSION_ID, useConversationStore } from "../stores/conversation/store";
import { useTexts } from "../texts/useTexts";
import { cx } from "../ui";
import { OptionsMenu } from "./OptionsMenu";
import { closePanel, focusMessageBox } from "./sidebarState";

export function NewSessionButton() {
  const t = useTexts();
  const platform = useAppStore((s) => s.platform);
  const { sessionShown, hasDraft, startNew, discard } = useConversationStore(
    useShallow((s) => ({
      sessionShown: s.session !== null,
      hasDraft: s.recents.some((r) => r.id === NEW_SESSION_ID),
      startNew: s.startNew,
      discard: s.discard,
    })),
  );
  const choose = () => {
    closePanel();
    void startNew().then(() => requestAnimationFrame(focusMessageBox));
  };
  return (
    <div
      className={cx(
        "group mx-2 flex items-center gap-1 rounded-md pr-1 text-sm",
        sessionShown ? "hover:bg-surface" : "bg-surface font-medium shadow-raised",
      )}
    >
      <button
        type="button"
        data-new-session
        aria-current={sessionShown ? undefined : "page"}
        onClick={choose}
        className="flex h-8 min-w-0 flex-1 items-center gap-2 rounded-md px-2 text-left"
      >
        <span className="relative">
          <SquarePen className="size-4" aria-hidden />
          {hasDraft && sessionShown && (
            <span
              role="img"
              aria-label={t.notSent}
              title={t.notSent}
              className="absolute -top-1 -right-1 size-2 rounded-full bg-accent ring-2 ring-surface-muted"
            />
          )}
        </span>
        <span className="truncate">{t.newSession}</span>
        {!hasDraft && (
          <kbd className="ml-auto hidden font-sans text-xs text-fg-faint group-hover:inline">
            {platform === "macos" ? "⌘N" : "Ctrl+N"}
          </kbd>
        )}
      </button>
      {hasDraft && <OptionsMenu item={t.clearUnsent} onChoose={() => void discard(NEW_SESSION_ID)} />}
    </div>
  );
}
