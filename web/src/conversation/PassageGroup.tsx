// One passage group: a message of the user, or a run of the agent's
// session messages, with its actions and context menu.
import { Fragment, memo, useEffect, useRef, useState, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import type { FoldedTasks } from "../stores/conversation/queries";
import { inOtherLanguage, isSessionPrompt } from "../stores/conversation/messageKinds";
import type { ConversationMessage } from "../stores/conversation/types";
import { languageInText, useTexts } from "../texts/useTexts";
import { Button, ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuSeparator, ContextMenuTrigger, cx } from "../ui";
import { ActivitySummary } from "./ActivitySummary";
import { useCopiedFlash } from "./copiedFlash";
import { ErrorActions } from "./ErrorActions";
import { MarkdownText } from "./MarkdownText";
import { isSameText, passageValues, type PassageValues } from "./passage";
import { QuestionCard } from "./QuestionCard";
import { useConversationScope } from "./scope";
import { SessionPicture } from "./SessionPicture";
import { TasksCard } from "./TasksCard";

export interface PassageGroupProps {
  messages: ConversationMessage[];
  latest: boolean;
  awaited: Set<string>;
  tasks: Map<string, FoldedTasks>;
  // The entry key of the step the agent waits to have approved, if any.
  waiting?: string;
}

interface Languages {
  native: string;
  ai: string;
}

function UserBody({ message, langs }: { message: ConversationMessage; langs: Languages }) {
  const texts = useTexts();
  const { actions } = useConversationScope();
  const pictures = message.pictures && message.pictures.length > 0 && (
    <div className="flex flex-wrap justify-end gap-2">
      {message.pictures.map((p) => (
        <SessionPicture key={`${p.at}:${p.block}:${p.file ?? ""}`} picture={p} />
      ))}
    </div>
  );
  if (message.original === "" && message.translation === "") return pictures || null;
  let body: ReactNode;
  // Each side in the language it was made in, where that is known.
  const madeIn = message.language;
  const ownLang = message.source != null && madeIn ? madeIn : langs.native;
  const aiLang = message.source == null && madeIn ? madeIn : langs.ai;
  if (isSameText(message)) {
    body = <MarkdownText text={message.original} lang={langs.native} />;
  } else if (message.original === "") {
    body = (
      <>
        <MarkdownText text={message.translation} lang={langs.ai} className={cx(message.working && "opacity-60")} />
        {message.error && (
          <>
            <hr className="my-2 border-line" />
            <ErrorActions error={message.error} messageId={message.id} />
          </>
        )}
      </>
    );
  } else {
    const rule = message.error != null || message.translation !== "" || !message.working;
    body = (
      <>
        <MarkdownText text={message.original} lang={ownLang} />
        {rule && <hr className="my-2 border-line" />}
        {message.error ? (
          <ErrorActions error={message.error} messageId={message.id} />
        ) : message.translation === "" && !message.working ? (
          <Button size="sm" onClick={() => actions.retry(message.id)}>
            {texts.translate}
          </Button>
        ) : message.translation !== "" ? (
          <MarkdownText text={message.translation} lang={aiLang} secondary />
        ) : null}
      </>
    );
  }
  return (
    <>
      {pictures}
      <div
        className={cx(
          "max-w-full rounded-2xl rounded-br-md px-3.5 py-2.5",
          message.source == null ? "border border-dashed border-line-strong bg-surface" : "bg-accent-soft",
        )}
      >
        {body}
      </div>
    </>
  );
}

function PlainBody({ message, langs, secondary }: { message: ConversationMessage; langs: Languages; secondary: boolean }) {
  if (message.translation === "") {
    if (message.original === "") return null;
    return (
      <div>
        <MarkdownText text={message.original} lang={langs.ai} secondary={secondary} className={cx(message.working && "opacity-60")} />
        {message.error && (
          <div className="mt-2">
            <ErrorActions error={message.error} messageId={message.id} />
          </div>
        )}
      </div>
    );
  }
  return <MarkdownText text={message.translation} lang={message.language ?? langs.native} secondary={secondary} />;
}

function isEmptyPlain(m: ConversationMessage): boolean {
  return m.extra == null && m.original === "" && m.translation === "" && !m.pictures?.length;
}

// Consecutive steps form one run; every other message stands alone.
function runsOf(messages: ConversationMessage[]): ConversationMessage[][] {
  const runs: ConversationMessage[][] = [];
  for (const m of messages) {
    const last = runs[runs.length - 1];
    if (last && m.extra?.kind === "step" && last[0].extra?.kind === "step") last.push(m);
    else runs.push([m]);
  }
  return runs;
}

function AgentRuns({ props, values, langs }: { props: PassageGroupProps; values: PassageValues; langs: Languages }) {
  return (
    <div className="flex flex-col gap-3">
      {runsOf(values.visible).map((run) => {
        const m = run[0];
        const kind = m.extra?.kind;
        let drawn: ReactNode = null;
        if (kind === "step") drawn = <ActivitySummary steps={run} waiting={props.waiting} />;
        else if (kind === "picture" && m.extra?.kind === "picture") drawn = <SessionPicture picture={m.extra.picture} name={m.original} />;
        else if (kind === "tasks") {
          const folded = props.tasks.get(m.id);
          drawn = folded ? <TasksCard tasks={folded} native={langs.native} ai={langs.ai} working={false} /> : null;
        } else if (kind === "thought") drawn = <PlainBody message={m} langs={langs} secondary />;
        else if (kind === "question" || kind === "plan") {
          drawn = (
            <QuestionCard
              message={m}
              waiting={props.awaited.has(m.id)}
              native={langs.native}
              ai={langs.ai}
              failure={m.error ? <ErrorActions error={m.error} messageId={m.id} /> : null}
            />
          );
        } else drawn = <PlainBody message={m} langs={langs} secondary={false} />;
        return drawn && <Fragment key={m.id}>{drawn}</Fragment>;
      })}
    </div>
  );
}

function PassageGroupView(props: PassageGroupProps) {
  const texts = useTexts();
  const { actions } = useConversationScope();
  const { showsOriginals, copiesTranslation, native, ai } = useAppStore(
    useShallow((s) => ({
      showsOriginals: s.settings.showsOriginals,
      copiesTranslation: s.settings.copiesTranslation,
      native: s.settings.nativeLanguage,
      ai: s.settings.aiLanguage,
    })),
  );
  const [toggled, setToggled] = useState(false);
  const [copied, flash] = useCopiedFlash();
  const values = passageValues(props.messages, props.tasks, native);

  // A draft that finished translating was copied by the store; say so.
  const wasWorking = useRef(values?.working ?? false);
  const working = values?.working ?? false;
  const draftTranslated = values?.draft === true && values.visible[0].translation !== "";
  useEffect(() => {
    if (wasWorking.current && !working && draftTranslated && copiesTranslation) flash();
    wasWorking.current = working;
  }, [working, draftTranslated, copiesTranslation, flash]);

  if (!values) return null;
  const langs = { native, ai };
  const { user, allSame, copyText, toTranslate, draft } = values;
  const hasTranslated = values.translated.length > 0;
  const toggleAvailable = !user && !showsOriginals && hasTranslated;
  const originalsShown = !user && (showsOriginals || toggled) && hasTranslated;
  const nativeName = languageInText(native);
  const aiName = languageInText(ai);

  // Messages without any text or picture draw no empty bubble.
  if (values.visible.every(isEmptyPlain)) return null;

  const copy = () => {
    actions.copy(copyText);
    flash();
  };
  const translate = () => actions.translateHistory(toTranslate);
  // Copy only where there is, or will be, text to copy: a run of steps alone
  // has none.
  const copyable = user || copyText !== "";
  const hasActions = copyText !== "" || draft || toTranslate.length > 0;
  const alwaysShown = props.latest || copied || toggled || draft || toTranslate.length > 0;

  // A session prompt holding both sides is not translated again: its English
  // is what the agent got, and its other side may be the user's own words
  // (a pasted draft), so either way a retry would replace what is true.
  const retryIds = values.plain
    .filter((m) => (allSame || !isSameText(m)) && !(isSessionPrompt(m) && m.original !== "" && m.translation !== ""))
    .map((m) => m.id);
  const otherName = user ? nativeName : aiName;
  // The first copy item names a language only where all it copies is in it:
  // an agent group copies a reply not yet translated in the AI's language.
  const inNative = (m: ConversationMessage) => (m.translation !== "" && !inOtherLanguage(m, native)) || m.original === "";
  const copyName = user ? aiName : values.plain.every(inNative) ? nativeName : null;

  const menu = [
    /* Each copy item only where its language's text exists: an agent group
       not yet translated has nothing in the user's language, a session
       prompt not yet translated back nothing in the user's words. */
    copyable && (allSame || user || values.translatedBack) && (
      <ContextMenuItem key="copy" disabled={copyText === ""} onSelect={copy}>
        {allSame || copyName === null ? texts.copy : texts.copyLanguage(copyName)}
      </ContextMenuItem>
    ),
    !allSame && values.otherText !== "" && (
      <ContextMenuItem key="other" onSelect={() => actions.copy(values.otherText)}>
        {texts.copyLanguage(otherName)}
      </ContextMenuItem>
    ),
    toggleAvailable && (
      <ContextMenuItem key="original" onSelect={() => setToggled(!toggled)}>
        {toggled ? texts.hideOriginal : texts.showOriginal}
      </ContextMenuItem>
    ),
    !values.working && !(user && allSame) && (toTranslate.length > 0 || retryIds.length > 0) && (
      <Fragment key="translate">
        <ContextMenuSeparator />
        {toTranslate.length > 0 ? (
          <ContextMenuItem onSelect={translate}>{texts.translate}</ContextMenuItem>
        ) : (
          <ContextMenuItem onSelect={() => retryIds.forEach((id) => actions.retry(id))}>
            {allSame ? texts.translate : texts.translateAgain}
          </ContextMenuItem>
        )}
      </Fragment>
    ),
    !values.anySource && (
      <Fragment key="remove">
        <ContextMenuSeparator />
        <ContextMenuItem destructive onSelect={() => values.visible.forEach((m) => actions.remove(m.id))}>
          {texts.removeMessage}
        </ContextMenuItem>
      </Fragment>
    ),
  ].filter(Boolean);

  const passage = (
    <div
      data-anchor={user ? values.visible[0].id : undefined}
      className={cx("group/passage flex flex-col gap-1", user ? "ml-10 items-end" : "items-stretch")}
    >
      {user ? <UserBody message={values.visible[0]} langs={langs} /> : <AgentRuns props={props} values={values} langs={langs} />}
      {originalsShown && (
        <div className="border-l-2 border-line pl-3">
          <MarkdownText text={values.originalsText} lang={ai} secondary />
        </div>
      )}
      {hasActions && (
        <div
          className={cx(
            "flex h-6 items-center gap-1 text-xs text-fg-muted",
            user ? "justify-end" : "justify-start",
            !alwaysShown && "opacity-0 group-hover/passage:opacity-100 group-focus-within/passage:opacity-100",
          )}
        >
          {draft && <span className="px-1">{texts.notSent}</span>}
          {copyable && (
            <Button size="sm" variant="ghost" className="h-6" disabled={copyText === ""} onClick={copy}>
              {copied ? texts.copied : user && !allSame ? texts.copyLanguage(aiName) : texts.copy}
            </Button>
          )}
          {toTranslate.length > 0 ? (
            <Button size="sm" variant="ghost" className="h-6" onClick={translate}>
              {texts.translate}
            </Button>
          ) : toggleAvailable ? (
            <Button size="sm" variant="ghost" className="h-6" aria-pressed={toggled} onClick={() => setToggled(!toggled)}>
              {toggled ? texts.hideOriginal : texts.original}
            </Button>
          ) : null}
        </div>
      )}
    </div>
  );
  // A group with nothing to offer opens no empty menu (and keeps its tree,
  // so that its runs stay open as they were when the last item goes).
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild disabled={menu.length === 0}>
        {passage}
      </ContextMenuTrigger>
      <ContextMenuContent>{menu}</ContextMenuContent>
    </ContextMenu>
  );
}

function sameTasks(a: FoldedTasks | undefined, b: FoldedTasks | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.list !== b.list || a.states.length !== b.states.length) return false;
  return a.states.every((state, i) => state === b.states[i]);
}

// The lists are recomputed at every change of the conversation; a group is
// drawn again only when what concerns its own messages changed.
function samePassage(a: PassageGroupProps, b: PassageGroupProps): boolean {
  if (a.latest !== b.latest || a.messages.length !== b.messages.length) return false;
  if (a.waiting !== b.waiting && a.messages.some((m) => m.source != null && (m.source === a.waiting || m.source === b.waiting)))
    return false;
  return a.messages.every(
    (m, i) =>
      m === b.messages[i] && a.awaited.has(m.id) === b.awaited.has(m.id) && sameTasks(a.tasks.get(m.id), b.tasks.get(m.id)),
  );
}

export const PassageGroup = memo(PassageGroupView, samePassage);
