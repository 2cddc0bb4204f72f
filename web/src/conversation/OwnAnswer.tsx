// The last item of an awaited question: the user's own answer, translated
// to paste where the agent lets them type.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { CircleAlert } from "lucide-react";
import { useAppStore } from "../stores/app";
import type { ConversationMessage, OwnAnswer as OwnWords } from "../stores/conversation/types";
import { errorText } from "../texts/errorText";
import { languageInText, useTexts } from "../texts/useTexts";
import { Button, RetryButton, cx } from "../ui";
import { returnKeyName } from "./agents";
import { useCopiedFlash } from "./copiedFlash";
import { useConversationScope } from "./scope";
import { Words } from "../texts/Words";

export const OWN_ANSWER_HEIGHT = 120;

// The engine measures an empty box by one line whatever its placeholder
// holds: the placeholder is measured as the box's text for a moment.
function fitToText(el: HTMLTextAreaElement) {
  el.style.height = "auto";
  const empty = el.value === "" && el.placeholder !== "";
  if (empty) el.value = el.placeholder;
  const height = el.scrollHeight + el.offsetHeight - el.clientHeight;
  if (empty) el.value = "";
  el.style.height = `${Math.min(height, OWN_ANSWER_HEIGHT)}px`;
}

export interface OwnAnswerProps {
  question: ConversationMessage;
  own: OwnWords | undefined;
  number: number;
  agent: string;
  boxed: boolean;
  native: string;
  ai: string;
}

export function OwnAnswer({ question, own, number, agent, boxed, native, ai }: OwnAnswerProps) {
  const texts = useTexts();
  const { actions } = useConversationScope();
  const platform = useAppStore((s) => s.platform);
  const copiesTranslation = useAppStore((s) => s.settings.copiesTranslation);
  const [text, setText] = useState(own?.original ?? "");
  const placeholder = texts.asked.ownAnswer(languageInText(native), returnKeyName(platform));
  const box = useRef<HTMLTextAreaElement>(null);
  const [copied, flash] = useCopiedFlash();
  const answering = question.answering === true;
  const translation = own?.translation ?? "";
  const replies = question.extra?.kind === "question" && (question.extra.replies?.length ?? 0) > 0;

  // The box grows with its text up to its limit, and empty, with its
  // placeholder, which wraps as the text would; both anew as its width changes.
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    fitToText(el);
    if (typeof ResizeObserver === "undefined") return;
    let width = el.clientWidth;
    const observer = new ResizeObserver(() => {
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      fitToText(el);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [text, placeholder]);

  // The store copied the finished translation; say so.
  const wasAnswering = useRef(answering);
  useEffect(() => {
    if (wasAnswering.current && !answering && translation !== "" && !question.answerError && copiesTranslation) flash();
    wasAnswering.current = answering;
  }, [answering, translation, question.answerError, copiesTranslation, flash]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    actions.answerInOwnWords(question.id, text);
  };

  return (
    <li className={cx("flex gap-2 px-2 py-1 text-[13px]", boxed && "rounded-md border border-line bg-surface")}>
      <span className="w-4 shrink-0 text-right text-fg-muted tabular-nums">{number}.</span>
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <span className="font-medium">{texts.asked.other}</span>
        <textarea
          ref={box}
          rows={1}
          lang={native}
          aria-label={texts.asked.other}
          placeholder={placeholder}
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
          className="w-full resize-none rounded-md border border-line bg-surface px-2 py-1.5 text-[13px] leading-normal outline-none placeholder:text-fg-faint focus:border-accent"
        />
        {(answering || translation !== "") && (
          <div
            lang={translation !== "" ? ai : undefined}
            className={cx("rounded-md bg-surface-muted px-2 py-1.5 whitespace-pre-wrap", answering && "opacity-60")}
          >
            {translation !== "" ? translation : texts.translating}
          </div>
        )}
        {translation !== "" && !answering && (
          <div className="flex flex-wrap items-center gap-2">
            <Button
              size="sm"
              onClick={() => {
                actions.copy(translation);
                flash();
              }}
            >
              {copied ? texts.copied : texts.copy}
            </Button>
            <span className="text-xs text-fg-muted">
              <Words text={replies ? texts.asked.pasteInPrompt(agent) : texts.asked.pasteThere(agent)} />
            </span>
          </div>
        )}
        {question.answerError && (
          <div className="flex flex-wrap items-center gap-2 text-danger">
            <CircleAlert className="size-3.5" aria-hidden />
            <span role="alert">
              <Words text={errorText(texts, question.answerError)} />
            </span>
            <RetryButton size="sm" retryKey={`${question.id}:own`} onRetry={() => actions.answerInOwnWords(question.id, text)}>
              {texts.tryAgain}
            </RetryButton>
          </div>
        )}
      </div>
    </li>
  );
}
