// Above the conversation: its title, the agent's badge and the two toggles.
// The window keeps its own decorations on Linux, so nothing here is a drag
// region and no space is kept for window buttons.
import { PanelLeftOpen, Pin, Languages, SquarePen, SquareTerminal } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { useConversationStore } from "../stores/conversation/store";
import { agentName } from "../conversation/agents";
import { showSidebar, sidebarOpen, useSidebarState } from "../sidebar/sidebarState";
import { useTexts } from "../texts/useTexts";
import { IconButton, Tooltip, cx } from "../ui";

export function Header() {
  const t = useTexts();
  const { showsSidebar, showsOriginals, staysOnTop, followsSessions, update } = useAppStore(
    useShallow((s) => ({
      showsSidebar: s.settings.showsSidebar,
      showsOriginals: s.settings.showsOriginals,
      staysOnTop: s.settings.staysOnTop,
      followsSessions: s.settings.followsSessions,
      update: s.update,
    })),
  );
  const session = useConversationStore((s) => s.session);
  const narrow = useSidebarState((s) => s.narrow);
  const besideContent = !narrow && sidebarOpen(showsSidebar);

  const agent = session ? agentName(session.agent) : "";
  const title = session ? session.title || agent : t.newSession;
  const badge = session && (
    <span data-agent-badge className="shrink-0 rounded-full border border-line px-2 py-0.5 text-xs text-fg-muted">
      {agent}
    </span>
  );

  return (
    <header
      data-header
      className={cx("flex h-12 shrink-0 items-center gap-2 border-b border-line pr-2", besideContent ? "pl-4" : "pl-2.5")}
    >
      {!besideContent && <IconButton label={t.sidebarShow} icon={<PanelLeftOpen />} onClick={showSidebar} />}
      {session ? <SquareTerminal aria-hidden className="size-4 shrink-0 text-fg-muted" /> : <SquarePen aria-hidden className="size-4 shrink-0 text-fg-muted" />}
      <h1 className="min-w-0 truncate text-sm font-medium">{title}</h1>
      {badge && (followsSessions ? <Tooltip label={t.followingSession(agent)}>{badge}</Tooltip> : badge)}
      <div className="ml-auto flex shrink-0 items-center gap-1">
        <IconButton
          label={t.bothLanguagesHint}
          icon={<Languages />}
          pressed={showsOriginals}
          onClick={() => void update({ showsOriginals: !showsOriginals })}
        />
        <IconButton
          label={t.keepOnTop}
          icon={<Pin fill={staysOnTop ? "currentColor" : "none"} />}
          pressed={staysOnTop}
          onClick={() => void update({ staysOnTop: !staysOnTop })}
        />
      </div>
    </header>
  );
}
