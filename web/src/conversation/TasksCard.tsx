// The agent's task list: progress, and each item with its state.
import { useState } from "react";
import { Circle, CircleCheck, CircleDot, ListTodo, LoaderCircle } from "lucide-react";
import type { TaskState } from "../backend/types";
import { needsTranslation } from "../stores/conversation/messageKinds";
import type { FoldedTasks } from "../stores/conversation/queries";
import { useTexts } from "../texts/useTexts";
import { Button, cx } from "../ui";
import { useConversationScope } from "./scope";
import { taskNames } from "./taskNames";

function StateIcon({ state, working }: { state: TaskState; working: boolean }) {
  if (state === "completed") return <CircleCheck className="size-4 shrink-0 text-success" aria-hidden />;
  if (state === "in_progress") {
    return working ? (
      <LoaderCircle className="size-4 shrink-0 animate-spin text-accent motion-reduce:animate-none" aria-hidden />
    ) : (
      <CircleDot className="size-4 shrink-0 text-accent" aria-hidden />
    );
  }
  return <Circle className="size-4 shrink-0 text-fg-faint opacity-60" aria-hidden />;
}

export interface TasksCardProps {
  tasks: FoldedTasks;
  native: string;
  ai: string;
  working: boolean;
}

export function TasksCard({ tasks, native, ai, working }: TasksCardProps) {
  const texts = useTexts();
  const { actions } = useConversationScope();
  const [open, setOpen] = useState(true);
  const { list, states } = tasks;
  const { names, side } = taskNames(list, states.length);
  const done = states.filter((s) => s === "completed").length;
  const canTranslate = needsTranslation(list, native) && !list.working;
  const dimmed = list.working && list.translation === "";
  return (
    <section className="rounded-lg border border-line bg-surface px-3 py-2.5">
      <header className="flex items-center gap-2 text-[13px]">
        <ListTodo className="size-4 text-fg-muted" aria-hidden />
        <span className="font-medium">{texts.tasks.title}</span>
        <span className="text-fg-muted">{texts.tasks.progress(done, states.length)}</span>
        <span className="ml-auto flex items-center gap-1">
          {canTranslate && (
            <Button size="sm" variant="ghost" onClick={() => actions.translateHistory([list.id])}>
              {texts.translate}
            </Button>
          )}
          <Button size="sm" variant="ghost" aria-expanded={open} onClick={() => setOpen(!open)}>
            {open ? texts.tasks.hide : texts.tasks.show}
          </Button>
        </span>
      </header>
      {open && (
        <ol lang={side === "native" ? (list.language ?? native) : ai} className={cx("mt-2 flex flex-col gap-1.5 text-[13px]", dimmed && "opacity-60")}>
          {states.map((state, i) => (
            <li key={i} className="flex items-start gap-2">
              <span className="mt-px">
                <StateIcon state={state} working={working} />
              </span>
              <span
                className={cx(
                  "min-w-0 [overflow-wrap:anywhere]",
                  state === "completed" && "text-fg-muted line-through",
                  state === "in_progress" && "font-medium",
                  state === "pending" && "opacity-80",
                )}
              >
                {names[i] ?? ""}
              </span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
