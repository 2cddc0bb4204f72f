// The conversation on screen: the newest pages of passage groups, kept at
// the bottom while the user reads the end, with the prompt navigator and,
// after the last passage, the pinned task list, the permission the agent
// waits for and the status lines.
import { startTransition, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import type { AgentId, Session, Standing } from "../backend/types";
import { useAppStore } from "../stores/app";
import { deriveAgentState } from "../stores/conversation/agentState";
import { awaitedMessages } from "../stores/conversation/answers";
import { isDraft } from "../stores/conversation/messageKinds";
import { currentTaskList, foldTasks } from "../stores/conversation/queries";
import { regroup, type Grouping } from "../stores/conversation/regroup";
import type { ConversationMessage } from "../stores/conversation/types";
import { useTexts } from "../texts/useTexts";
import { Button } from "../ui";
import { AgentStatus } from "./AgentStatus";
import { NewSessionPage } from "./NewSessionPage";
import { ListPosition } from "./listPosition";
import { useNewestFirst } from "./newestFirst";
import { keptHold, type JumpHold } from "./jumpHold";
import { groupHolding, pagedGroups, pagesToShow, shownFrom } from "./pages";
import { PassageGroup } from "./PassageGroup";
import { PermissionCard } from "./PermissionCard";
import { PromptNavigator } from "./PromptNavigator";
import { NAVIGATOR_MIN, promptsOf, samePrompts } from "./prompts";
import { NO_ANCHOR } from "./readingAnchor";
import { LetGoOfBottom } from "./readingPlace";
import { lastSign, StepsEnded, useStepsEnded } from "./stepsEnded";
import { TasksCard } from "./TasksCard";
import { currentTaskName, taskNames } from "./taskNames";
import { TranslationStatusLine } from "./TranslationStatus";
import "./langFonts.css";

export const ANCHOR_LINE = 0.35;
export const JUMP_OFFSET = 12;

export interface MessageListProps {
  id: string;
  messages: ConversationMessage[];
  session: Session | null;
  standing: Standing | null;
  active: number;
  // The sidebar's agent, for the new-session page.
  agent: AgentId;
  // Told when every shown group of the conversation is drawn.
  onDrawnWhole?: (id: string) => void;
}

function anchorOf(list: HTMLElement, id: string): HTMLElement | undefined {
  return [...list.querySelectorAll<HTMLElement>("[data-anchor]")].find((a) => a.dataset.anchor === id);
}

// The current time, again every second while `ticking`.
function useClock(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}

export function MessageList({ id, messages, session, standing, active, agent, onDrawnWhole }: MessageListProps) {
  const texts = useTexts();
  const { native, ai } = useAppStore(useShallow((s) => ({ native: s.settings.nativeLanguage, ai: s.settings.aiLanguage })));

  // Computed once per change of the messages, not per render; the groups
  // from the first changed message on.
  const grouping = useRef<Grouping | null>(null);
  const derived = useMemo(() => {
    grouping.current = regroup(grouping.current, messages);
    const groups = pagedGroups(grouping.current.groups);
    const awaited = new Set(awaitedMessages(messages).map((m) => m.id));
    const tasks = foldTasks(messages);
    const pinnedKey = currentTaskList(messages, tasks);
    const passageTasks = new Map(tasks);
    if (pinnedKey) passageTasks.delete(pinnedKey);
    return {
      groups,
      awaited,
      pinned: pinnedKey ? (tasks.get(pinnedKey) ?? null) : null,
      passageTasks,
      prompts: promptsOf(groups),
    };
  }, [messages]);
  const { groups, awaited, pinned, passageTasks } = derived;
  // The prompts of the last drawing while they are the same: the navigator's
  // marks and the active prompt are worked out again only when they change.
  const keptPrompts = useRef(derived.prompts);
  if (!samePrompts(keptPrompts.current, derived.prompts)) keptPrompts.current = derived.prompts;
  const prompts = keptPrompts.current;

  const now = useClock(session != null && standing?.working === true);
  const agentState = session ? deriveAgentState(standing, awaited.size > 0, active, now) : "idle";
  const asked = agentState === "asking" ? (standing?.asking ?? null) : null;
  const askedStep = asked ? (messages.find((m) => m.source === asked.key) ?? null) : null;
  const currentTask = pinned ? currentTaskName(pinned.list, pinned.states) : null;
  const stepsEnded = useStepsEnded(useMemo(() => lastSign(active, messages), [active, messages]));

  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const [position] = useState(() => new ListPosition(() => scroller.current, () => content.current));
  // The first message shown at the last drawing, held while the user reads above the bottom.
  const firstShown = useRef<{ id: string; message: string | null }>({ id, message: null });
  const pendingJump = useRef<string | null>(null);
  // The prompt jumped to, active while it stands where the jump put it.
  const jumpHold = useRef<JumpHold | null>(null);
  // The active prompt, for the conversation it was worked out in. Another
  // conversation is shown at its bottom: its last prompt is active from the
  // first drawing, not one drawing after its paint.
  const [activeState, setActiveState] = useState<{ id: string; prompt: string | null }>({ id, prompt: null });
  const activePrompt = activeState.id === id ? activeState.prompt : (prompts[prompts.length - 1]?.id ?? null);
  const shownId = useRef(id);
  shownId.current = id;
  // Set only when it changes: each content change asks again, and setting
  // the same prompt would still draw the list once more.
  const shownActive = useRef<string | null>(activePrompt);
  shownActive.current = activePrompt;
  const showActive = useCallback((next: string | null) => {
    if (shownActive.current === next) return;
    shownActive.current = next;
    setActiveState({ id: shownId.current, prompt: next });
  }, []);

  // Pages belong to the conversation they were raised for.
  const [paging, setPaging] = useState({ id, pages: 1 });
  const pages = paging.id === id ? paging.pages : 1;
  const held = firstShown.current.id === id && !position.stuck ? groupHolding(groups, firstShown.current.message) : -1;
  const from = shownFrom(groups.length, pages, held);
  const shown = groups.slice(from);
  // The newest groups are painted first; an unknown size (no layout) counts as not filled.
  // A jump's pages are drawn whole: it lands on its prompt right after.
  const drawn = useNewestFirst(
    shown,
    (group) => group[0].id,
    () => {
      const list = scroller.current;
      return list != null && list.clientHeight > 0 && (content.current?.offsetHeight ?? 0) >= list.clientHeight;
    },
    pendingJump.current !== null,
  );

  // Told once every shown group is drawn: a conversation shown again waits
  // for it before its session's changes come in.
  const whole = drawn.length === shown.length;
  useEffect(() => {
    if (whole) onDrawnWhole?.(id);
  }, [whole, id, onDrawnWhole]);

  const promptIds = useMemo(() => new Set(prompts.map((p) => p.id)), [prompts]);
  const recomputeActive = useCallback(() => {
    const el = scroller.current;
    if (!el || promptIds.size === 0) {
      showActive(null);
      return;
    }
    const listTop = el.getBoundingClientRect().top;
    const hold = jumpHold.current;
    if (hold) {
      const anchor = anchorOf(el, hold.id);
      jumpHold.current = keptHold(hold, el.scrollTop, anchor ? anchor.getBoundingClientRect().top - listTop : null);
      if (jumpHold.current) {
        showActive(hold.id);
        return;
      }
    }
    const line = listTop + ANCHOR_LINE * el.clientHeight;
    let last: string | null = null;
    for (const anchor of el.querySelectorAll<HTMLElement>("[data-anchor]")) {
      const anchorId = anchor.dataset.anchor ?? "";
      if (!promptIds.has(anchorId)) continue;
      if (position.stuck || anchor.getBoundingClientRect().top <= line) last = anchorId;
    }
    showActive(last ?? prompts[0]?.id ?? null);
  }, [promptIds, prompts, position, showActive]);

  // Another conversation: follow its bottom again.
  useLayoutEffect(() => {
    jumpHold.current = null;
    position.stick();
  }, [id, position]);

  // A message just typed in the window brings the view back to the bottom.
  const last = messages[messages.length - 1];
  const lastTyped = last && isDraft(last) ? last.id : null;
  useLayoutEffect(() => {
    if (lastTyped) position.stick();
  }, [lastTyped, position]);

  // After the pages a jump needed were added: land on its prompt at once.
  useLayoutEffect(() => {
    const el = scroller.current;
    const jump = pendingJump.current;
    if (!el || !jump) return;
    pendingJump.current = null;
    const target = anchorOf(el, jump);
    if (!target) return;
    position.jump(el.scrollTop + target.getBoundingClientRect().top - el.getBoundingClientRect().top - JUMP_OFFSET);
    if (jumpHold.current?.id === jump) jumpHold.current = { ...jumpHold.current, target: el.scrollTop };
  }, [pages, position]);

  // After every drawing: follow the bottom, or keep what the user reads in
  // place, before the paint.
  useLayoutEffect(() => {
    position.changedBeforePaint();
    firstShown.current = { id, message: shown[0]?.[0]?.id ?? null };
  });
  useEffect(() => () => position.dispose(), [position]);

  const hasMessages = messages.length > 0;
  // Follow size changes of the content: new passages, pictures, cards.
  useEffect(() => {
    const column = content.current;
    if (!column || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      position.changed();
      recomputeActive();
    });
    observer.observe(column);
    return () => observer.disconnect();
  }, [id, hasMessages, position, recomputeActive]);

  // After a drawing the active prompt may change: worked out after the paint,
  // so that the navigator's mark never holds back a drawing.
  useEffect(() => startTransition(recomputeActive), [recomputeActive]);

  const onScroll = () => {
    position.scrolled();
    recomputeActive();
  };
  // The user's own scroll ends a jump's hold, also one that stops the jump
  // on its way.
  const letGoOfJump = () => {
    jumpHold.current = null;
    position.userScrolls();
  };

  const showEarlier = () => {
    // The button stands at the top: whoever presses it reads there. The page
    // goes in above the passage they read, which stays in place.
    position.release();
    setPaging({ id, pages: pagesToShow(groups.length, from) + 1 });
  };

  const jump = (promptId: string) => {
    const el = scroller.current;
    if (!el) return;
    const index = groups.findIndex((g) => g[0]?.id === promptId);
    if (index < 0) return;
    position.release();
    if (index < from) {
      pendingJump.current = promptId;
      jumpHold.current = { id: promptId, target: null, landed: null };
      showActive(promptId);
      setPaging({ id, pages: Math.max(pages, pagesToShow(groups.length, index)) });
      return;
    }
    const target = anchorOf(el, promptId);
    if (!target) return;
    const top = el.scrollTop + target.getBoundingClientRect().top - el.getBoundingClientRect().top - JUMP_OFFSET;
    jumpHold.current = { id: promptId, target: Math.max(0, Math.min(top, el.scrollHeight - el.clientHeight)), landed: null };
    showActive(promptId);
    position.glideTo(top);
  };

  if (!hasMessages) return session ? <div className="min-h-0 flex-1" /> : <NewSessionPage agent={agent} />;

  const project = session ? (session.project ?? session.title) : "";
  const pinnedLang = pinned ? (taskNames(pinned.list, pinned.states.length).side === "native" ? native : ai) : undefined;

  return (
    <div className="relative min-h-0 flex-1">
      {/* Focusable, so that after a click on a passage the keys scroll it.
          Contained, and sized by its box alone (a percentage height of a
          contained box can come out as none): a passage added or changed is
          laid out and painted within. */}
      <div
        ref={scroller}
        onScroll={onScroll}
        onWheel={letGoOfJump}
        onPointerDown={letGoOfJump}
        onTouchStart={letGoOfJump}
        onKeyDown={letGoOfJump}
        tabIndex={0}
        data-conversation-list
        // Groups still to be drawn after the paint: whoever reads the list
        // (a screen reader) may wait for them.
        aria-busy={drawn.length < shown.length || undefined}
        className="absolute inset-0 overflow-y-auto [contain:strict] [overflow-anchor:none] focus-visible:-outline-offset-2"
      >
        <LetGoOfBottom.Provider value={position.release}>
          <StepsEnded.Provider value={stepsEnded}>
            <div ref={content} className="mx-auto flex max-w-[46rem] flex-col gap-3 px-8 py-6">
              {from > 0 && (
                <div className="flex justify-center" {...{ [NO_ANCHOR]: "" }}>
                  <Button size="sm" variant="ghost" onClick={showEarlier}>
                    {texts.showEarlier}
                  </Button>
                </div>
              )}
              {drawn.map((group, i) => (
                <PassageGroup
                  key={group[0].id}
                  messages={group}
                  latest={i === drawn.length - 1}
                  awaited={awaited}
                  tasks={passageTasks}
                  waiting={asked?.key}
                />
              ))}
              {pinned && <TasksCard tasks={pinned} native={native} ai={ai} working={agentState === "working"} />}
              {asked && session && (
                <PermissionCard
                  asking={asked}
                  askedStep={askedStep}
                  agent={session.agent}
                  app={standing?.app}
                  project={project}
                  native={native}
                  ai={ai}
                />
              )}
              {agentState === "working" && session && (
                <AgentStatus agent={session.agent} since={standing?.since} currentTask={currentTask} taskLang={pinnedLang} />
              )}
              <TranslationStatusLine messages={messages} />
            </div>
          </StepsEnded.Provider>
        </LetGoOfBottom.Provider>
      </div>
      {prompts.length >= NAVIGATOR_MIN && (
        <PromptNavigator prompts={prompts} activeId={activePrompt} onJump={jump} native={native} ai={ai} />
      )}
    </div>
  );
}
