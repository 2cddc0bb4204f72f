// The agent's own choices under a plan it waits on, with their English
// wording when the interface speaks another language.
import type { AgentId } from "../backend/types";
import { textsFor, useTexts } from "../texts/useTexts";
import type { Texts } from "../texts/tables";
import { useConversationScope } from "./scope";

export function planChoices(texts: Texts, agent: AgentId | undefined, app: string | undefined): { question: string; choices: string[] } | null {
  const t = texts.planChoices;
  if (agent === "codex") return { question: t.codexAsk, choices: [t.implement, t.stay] };
  if (agent === "claude-code" && app !== "desktop") return { question: t.ask, choices: [t.autoAccept, t.manual, t.keepPlanning] };
  return null;
}

export function NumberedChoices({ choices, english }: { choices: string[]; english: string[] | null }) {
  return (
    <ol className="flex flex-col gap-1.5">
      {choices.map((choice, i) => (
        <li key={i} className="flex gap-2 text-[13px]">
          <span className="w-4 shrink-0 text-right text-fg-muted tabular-nums">{i + 1}.</span>
          <span className="min-w-0">
            <span className="block">{choice}</span>
            {english && english[i] !== choice && (
              <span lang="en" className="block text-xs text-fg-muted">
                {english[i]}
              </span>
            )}
          </span>
        </li>
      ))}
    </ol>
  );
}

export function PlanChoices() {
  const texts = useTexts();
  const { session, app } = useConversationScope();
  const shown = planChoices(texts, session?.agent, app);
  if (!shown) return null;
  const english = planChoices(textsFor("en"), session?.agent, app);
  return (
    <div className="mt-2 flex flex-col gap-1.5 border-t border-line pt-2">
      <p className="text-[13px] font-medium">{shown.question}</p>
      <NumberedChoices choices={shown.choices} english={english?.choices ?? null} />
    </div>
  );
}
