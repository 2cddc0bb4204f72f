// The shown agent's conversations, filtered by the search and grouped by project.
import { Circle, LoaderCircle } from "lucide-react";
import { memo, useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import type { ConversationSummary } from "../backend/types";
import { useAfterPaint } from "../stores/afterPaint";
import { useAppStore } from "../stores/app";
import { useConversationStore, type ConversationState } from "../stores/conversation/store";
import { translationState } from "../stores/conversation/working";
import { Words } from "../texts/Words";
import { useTexts } from "../texts/useTexts";
import { cx } from "../ui";
import { agentName } from "../conversation/agents";
import { TurnOnFollowing } from "../conversation/TurnOnFollowing";
import { OptionsMenu } from "./OptionsMenu";
import { canDelete, sidebarList } from "./sidebarList";
import { closePanel } from "./sidebarState";

function ConversationItemView({ item, shown, translating, deletable }: { item: ConversationSummary; shown: boolean; translating: boolean; deletable: boolean }) {
  const t = useTexts();
  const { open, discard, agent } = useConversationStore(useShallow((s) => ({ open: s.open, discard: s.discard, agent: s.agent })));
  return (
    <li
      data-conversation={item.id}
      className={cx("group flex items-center gap-1 rounded-md pr-1 text-sm", shown ? "bg-surface font-medium shadow-raised" : "hover:bg-surface")}
    >
      <button
        type="button"
        aria-current={shown ? "page" : undefined}
        onClick={() => {
          closePanel();
          void open(item.id);
        }}
        // Sized by the row: its mark changing lays out nothing around it.
        className="flex h-8 min-w-0 flex-1 items-center gap-2 rounded-md px-2 text-left [contain:size_layout]"
      >
        {shown && translating ? (
          <LoaderCircle role="img" aria-label={t.translating} className="size-3.5 shrink-0 animate-spin text-accent" />
        ) : (
          <Circle aria-hidden className="size-2 shrink-0 text-fg-faint" />
        )}
        <span className="truncate">{item.title || agentName(item.agent ?? agent)}</span>
      </button>
      {deletable && <OptionsMenu item={t.deleteConversation} onChoose={() => void discard(item.id)} />}
    </li>
  );
}

type ItemProps = Parameters<typeof ConversationItemView>[0];

const isTranslating = (s: ConversationState) => translationState(s.messages).translating;

// Drawn again only when what it shows of its item changes: the lists are
// made anew at every save, and a translation starting or ending concerns the
// shown item's mark alone.
const ConversationItem = memo(
  ConversationItemView,
  (a: ItemProps, b: ItemProps) =>
    a.shown === b.shown &&
    a.translating === b.translating &&
    a.deletable === b.deletable &&
    a.item.id === b.item.id &&
    a.item.title === b.item.title &&
    a.item.agent === b.item.agent,
);

export function ConversationList({ query }: { query: string }) {
  const t = useTexts();
  const { listed, recents, agent, id } = useConversationStore(
    useShallow((s) => ({ listed: s.listed, recents: s.recents, agent: s.agent, id: s.id })),
  );
  // The mark of a translation starting or ending follows the conversation's paint.
  const translating = useAfterPaint(useConversationStore, isTranslating);
  const follows = useAppStore((s) => s.settings.followsSessions);
  const list = useMemo(() => sidebarList(listed, recents, agent, query), [listed, recents, agent, query]);

  if (list.empty === "none" && !follows) {
    // Nothing lists the sessions while following is off: say so, and offer it.
    return (
      <p className="px-4 py-6 text-center text-sm text-fg-muted">
        <Words text={t.noSessionsFollowOff(agentName(agent))} /> <TurnOnFollowing />
      </p>
    );
  }
  if (list.empty) {
    return (
      <p className="px-4 py-6 text-center text-sm text-fg-muted">
        <Words text={list.empty === "none" ? t.noSessions(agentName(agent)) : t.searchNothing} />
      </p>
    );
  }
  return (
    <div className="flex flex-col gap-3 px-2 pb-2">
      {list.groups.map((group) => (
        <section key={group.project ?? ""} aria-label={group.project ?? t.noProject}>
          <h3 className="truncate px-2 pb-1 text-xs font-medium text-fg-muted" title={group.project ?? undefined}>
            {group.project ?? t.noProject}
          </h3>
          <ul className="flex flex-col gap-0.5">
            {group.items.map((item) => (
              <ConversationItem
                key={item.id}
                item={item}
                shown={item.id === id}
                translating={item.id === id && translating}
                deletable={canDelete(item.id, listed)}
              />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
