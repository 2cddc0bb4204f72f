// A question or a plan of the agent: its text, the options, what the user
// answered, and while the agent waits, a box for the user's own words.
import type { ReactNode } from "react";
import { Check, ClipboardList, MessageCircleQuestion } from "lucide-react";
import { parseNumberedList } from "../stores/conversation/numberedList";
import { readPicked } from "../stores/conversation/queries";
import type { ConversationMessage } from "../stores/conversation/types";
import { useTexts } from "../texts/useTexts";
import { cx } from "../ui";
import { agentName } from "./agents";
import { MarkdownText } from "./MarkdownText";
import { BreathingDot } from "./motion";
import { OwnAnswer } from "./OwnAnswer";
import { PlanChoices } from "./PlanChoices";
import { useConversationScope } from "./scope";
import { Words } from "../texts/Words";

export interface QuestionCardProps {
  message: ConversationMessage;
  waiting: boolean;
  native: string;
  ai: string;
  failure: ReactNode | null;
}

function Status({ children }: { children: ReactNode }) {
  return <span className="ml-auto flex shrink-0 items-center gap-1.5 text-xs text-fg-muted">{children}</span>;
}

function PlanBody({ message, waiting, native, ai }: Omit<QuestionCardProps, "failure">) {
  const shown = message.translation !== "" ? message.translation : message.original;
  const lang = message.translation !== "" && message.translation !== message.original ? (message.language ?? native) : ai;
  return (
    <>
      <MarkdownText text={shown} lang={lang} className={cx(message.working && message.translation === "" && "opacity-60")} />
      {waiting && <PlanChoices />}
    </>
  );
}

function QuestionBody({ message, waiting, native, ai, agent }: Omit<QuestionCardProps, "failure"> & { agent: string }) {
  const texts = useTexts();
  const extra = message.extra;
  if (extra?.kind !== "question") return null;
  const { options } = extra;
  const translated = !message.working && message.translation !== "" && message.translation !== message.original;
  const parsed = parseNumberedList(translated ? message.translation : message.original, options.length);
  const lead = parsed ? parsed.lead : translated ? message.translation : message.original;
  const lang = translated ? (message.language ?? native) : ai;
  const { chosen, typed } = readPicked(options, extra.answer?.picked ?? []);
  const own = extra.own;
  const dim = message.working && "opacity-60";
  const ownWords = own && typed.trim() === own.translation.trim() ? own.original : null;
  return (
    <div className="flex flex-col gap-2">
      {lead !== "" && <MarkdownText text={lead} lang={lang} className={cx(dim)} />}
      {extra.multiple && options.length > 1 && (
        <p className="text-xs text-fg-muted">
          <Words text={texts.asked.multiple} />
        </p>
      )}
      {extra.replies && extra.replies.length > 0 && options.length > 0 && (
        <p className="text-xs text-fg-muted">
          <Words text={texts.asked.buttonsSend(agent)} />
        </p>
      )}
      <ol className="flex flex-col gap-1">
        {options.map((label, i) => (
          <li
            key={i}
            className={cx(
              "flex gap-2 rounded-md px-2 py-1 text-[13px]",
              chosen[i] && "bg-accent-soft",
              message.working && "opacity-60",
            )}
          >
            <span className="flex w-4 shrink-0 justify-end text-fg-muted tabular-nums">
              {chosen[i] ? <Check className="mt-0.5 size-3.5 text-accent" aria-label={texts.asked.answered} /> : `${i + 1}.`}
            </span>
            <span className="min-w-0 flex-1">
              {parsed ? (
                <>
                  <MarkdownText text={parsed.options[i]} lang={lang} />
                  {translated && (
                    <span lang={ai} className="block text-xs text-fg-muted">
                      {label}
                    </span>
                  )}
                </>
              ) : (
                <span lang={ai}>{label}</span>
              )}
            </span>
          </li>
        ))}
        {waiting && (
          <OwnAnswer
            question={message}
            own={own}
            number={options.length + 1}
            agent={agent}
            boxed={false}
            native={native}
            ai={ai}
          />
        )}
      </ol>
      {typed !== "" && (
        <p className="text-[13px]">
          <span className="font-medium">{texts.asked.yourAnswer}</span>
          {": "}
          {ownWords !== null ? (
            <>
              <span lang={native}>{ownWords}</span>
              <span lang={ai} className="block text-xs text-fg-muted">
                {typed}
              </span>
            </>
          ) : (
            <span lang={ai}>{typed}</span>
          )}
        </p>
      )}
    </div>
  );
}

export function QuestionCard({ message, waiting, native, ai, failure }: QuestionCardProps) {
  const texts = useTexts();
  const { session } = useConversationScope();
  const agent = agentName(session?.agent);
  const extra = message.extra;
  const plan = extra?.kind === "plan";
  const answer = extra?.kind === "question" || extra?.kind === "plan" ? extra.answer : undefined;
  const Icon = plan ? ClipboardList : MessageCircleQuestion;
  return (
    <section className={cx("rounded-lg border px-3 py-2.5", waiting ? "border-accent/40 bg-accent-soft/50" : "border-line bg-surface")}>
      <header className="mb-2 flex items-center gap-2 text-[13px]">
        <Icon className="size-4 shrink-0 text-fg-muted" aria-hidden />
        <span className="font-medium">{plan ? texts.asked.plan(agent) : texts.asked.question(agent)}</span>
        {waiting ? (
          <Status>
            <BreathingDot />
            {plan ? texts.asked.decideThere(agent) : texts.asked.answerThere(agent)}
          </Status>
        ) : answer ? (
          <Status>
            {!answer.dismissed && <Check className="size-3.5 text-success" aria-hidden />}
            {plan
              ? answer.dismissed
                ? texts.asked.notApproved
                : texts.asked.approved
              : answer.dismissed
                ? texts.asked.closed
                : texts.asked.answered}
          </Status>
        ) : null}
      </header>
      {plan ? (
        <PlanBody message={message} waiting={waiting} native={native} ai={ai} />
      ) : (
        <QuestionBody message={message} waiting={waiting} native={native} ai={ai} agent={agent} />
      )}
      {failure && <div className="mt-2">{failure}</div>}
    </section>
  );
}
