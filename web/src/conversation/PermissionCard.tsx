// The tool call the agent waits for the user to approve, with the agent's
// own question and choices in the user's interface language.
import { ShieldAlert } from "lucide-react";
import type { AgentId, Asking } from "../backend/types";
import type { ConversationMessage } from "../stores/conversation/types";
import { textsFor, useTexts } from "../texts/useTexts";
import { cx } from "../ui";
import { agentName } from "./agents";
import { BreathingDot } from "./motion";
import { permissionChoices, permissionDetail, permissionSubject } from "./permission";
import { NumberedChoices } from "./PlanChoices";
import { PlainPieces } from "./PlainPieces";
import { Words } from "../texts/Words";

export interface PermissionCardProps {
  asking: Asking;
  askedStep: ConversationMessage | null;
  agent: AgentId;
  app: string | undefined;
  project: string;
  native: string;
  ai: string;
}

export function PermissionCard({ asking, askedStep, agent, app, project, native, ai }: PermissionCardProps) {
  const texts = useTexts();
  const name = agentName(agent);
  const detail = permissionDetail(asking, agent);
  const { question, choices } = permissionChoices(texts, asking, agent, app, project);
  const english = permissionChoices(textsFor("en"), asking, agent, app, project).choices;
  const showsEnglish = (app !== "desktop" || agent === "codex") && choices.some((c, i) => c !== english[i]);
  const described = askedStep?.extra?.kind === "step" && askedStep.extra.described ? askedStep : null;
  const describedTranslated = described != null && described.translation !== "";
  return (
    <section role="alert" className="rounded-lg border border-line-strong bg-surface-muted px-3 py-2.5">
      {/* The title is read whole: in a narrow window the waiting line goes under it. */}
      <header className="flex flex-wrap items-center gap-x-2 gap-y-0.5 text-[13px]">
        <span className="flex min-w-0 items-center gap-2">
          <ShieldAlert className="size-4 shrink-0 text-accent" aria-hidden />
          <span className="min-w-0 font-medium">{permissionSubject(texts, asking, agent)}</span>
        </span>
        <span className="ml-auto flex shrink-0 items-center gap-1.5 text-xs text-fg-muted">
          <BreathingDot />
          {texts.permission.waiting(name)}
        </span>
      </header>
      {described && (
        <p
          lang={describedTranslated && described.translation !== described.original ? native : ai}
          className={cx("mt-2 text-[13px]", described.working && "opacity-60")}
        >
          {describedTranslated ? described.translation : described.original}
        </p>
      )}
      {detail !== "" && (
        <pre lang={ai} className="mt-2 max-h-48 overflow-y-auto rounded-md border border-line bg-surface p-2 font-mono text-xs whitespace-pre-wrap [word-break:break-all]">
          <PlainPieces text={detail} />
        </pre>
      )}
      <div className="mt-2 flex flex-col gap-1.5">
        {question && <p className="text-[13px] font-medium">{question}</p>}
        <NumberedChoices choices={choices} english={showsEnglish ? english : null} />
        {showsEnglish && (
          <p className="text-xs text-fg-muted">
            <Words text={texts.permission.chooseThere(name)} />
          </p>
        )}
      </div>
    </section>
  );
}
