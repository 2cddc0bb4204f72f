// The user's own-words answer to a question, translated beside the queue.
import { backend, toCommandError } from "../../backend";
import { ignore, patchMessage, type StoreAccess } from "./access";
import { waitKey, waitsForAccount, type AccountWaits } from "./accountFailures";
import { CONTEXT_CHARS } from "./constants";
import { buildContext } from "./context";
import { indexOfId } from "./messageKinds";
import type { Saver } from "./saver";
import type { ConversationMessage } from "./types";

export interface OwnWords {
  answerInOwnWords(id: string, text: string): Promise<void>;
  // The own-words answers that failed for want of the account, again: those
  // `due` (by their message's key and ":own"), or every one (`all`).
  retryWaiting(due: ReadonlySet<string>, all: boolean): void;
  forget(id: string): void;
  halt(): void;
}

export function createOwnWords(
  { get, set, settings, switches }: StoreAccess,
  saver: Pick<Saver, "saveCurrent">,
  copy: (text: string) => Promise<void>,
  waits: Pick<AccountWaits, "failed">,
): OwnWords {
  // The running own-words answer of each question, by its id.
  const ownRuns = new Map<string, object>();

  async function answerInOwnWords(id: string, text: string): Promise<void> {
    const trimmed = text.trim();
    const { messages } = get();
    const position = indexOfId(messages, id);
    const question = messages[position];
    if (trimmed === "" || !question || question.extra?.kind !== "question") return;
    // A newer answer to the same question supersedes this one; answers
    // to other questions go on beside it.
    const run = {};
    ownRuns.set(id, run);
    const notedSwitch = switches.count;
    const current = () => ownRuns.get(id) === run && switches.count === notedSwitch;
    const translationId = `${id}:own`;
    const writeOwn = (change: Partial<ConversationMessage>, translation?: string) =>
      patchMessage(set, id, (m) =>
        m.extra?.kind === "question"
          ? {
              ...m,
              ...change,
              extra: translation === undefined ? m.extra : { ...m.extra, own: { original: trimmed, translation } },
            }
          : m,
      );
    backend.cancelTranslation(translationId).catch(ignore);
    writeOwn({ answering: true, answerError: null }, "");
    const context = [
      ...buildContext(messages, position, "me"),
      { speaker: "assistant" as const, text: question.original.slice(0, CONTEXT_CHARS) },
    ];
    try {
      const result = await backend.translate(translationId, trimmed, "me", context, (partial) => {
        if (current()) writeOwn({}, partial);
      });
      if (!current()) return;
      ownRuns.delete(id);
      writeOwn({ answering: false }, result);
      saver.saveCurrent();
      if (settings().copiesTranslation) void copy(result);
    } catch (error) {
      const failure = toCommandError(error);
      if (!current()) return;
      ownRuns.delete(id);
      if (failure.code === "cancelled") return;
      if (waitsForAccount(failure)) waits.failed(get().id, `${waitKey(question)}:own`);
      // The words stay for Try again; what streamed of them is dropped.
      writeOwn({ answering: false, answerError: failure }, "");
    }
  }

  function retryWaiting(due: ReadonlySet<string>, all: boolean): void {
    if (!all && due.size === 0) return;
    for (const m of get().messages) {
      const own = m.extra?.kind === "question" ? m.extra.own : undefined;
      if (!own || m.answering) continue;
      const isDue = due.has(`${waitKey(m)}:own`);
      const again = waitsForAccount(m.answerError) ? all || isDue : !m.answerError && isDue && own.translation === "";
      if (again) void answerInOwnWords(m.id, own.original);
    }
  }

  return {
    answerInOwnWords,
    retryWaiting,
    forget: (id) => void ownRuns.delete(id),
    halt: () => ownRuns.clear(),
  };
}
