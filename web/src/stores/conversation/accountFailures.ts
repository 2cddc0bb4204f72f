// Failures that the account's return mends: this computer was signed out, or
// the service was out of reach. Such translations are tried again, without a
// click, once the account answers.
import type { CommandError } from "../../backend/errors";

const ACCOUNT_FAILURES = new Set(["signed_out", "network"]);

export function waitsForAccount(error: CommandError | null | undefined): boolean {
  return !!error && ACCOUNT_FAILURES.has(error.code);
}

// The messages, by conversation, whose translation failed for want of the
// account. Once it answers they are due: each is translated again when its
// conversation is shown, the shown one at once. Keys: a message's entry key,
// or its id when it has none (so that a conversation read again from its
// file still finds its messages); an own-words answer adds ":own".
export interface AccountWaits {
  failed(conversation: string, key: string): void;
  answered(): void;
  // The keys of the conversation now due, handed over once.
  takeDue(conversation: string): Set<string>;
  forget(conversation: string): void;
}

export function waitKey(m: { id: string; source?: string | null }): string {
  return m.source ?? m.id;
}

export function createAccountWaits(): AccountWaits {
  const waiting = new Map<string, Set<string>>();
  const due = new Map<string, Set<string>>();
  return {
    failed(conversation, key) {
      const keys = waiting.get(conversation) ?? new Set<string>();
      keys.add(key);
      waiting.set(conversation, keys);
    },
    answered() {
      for (const [conversation, keys] of waiting) {
        const now = due.get(conversation) ?? new Set<string>();
        for (const key of keys) now.add(key);
        due.set(conversation, now);
      }
      waiting.clear();
    },
    takeDue(conversation) {
      const keys = due.get(conversation) ?? new Set<string>();
      due.delete(conversation);
      return keys;
    },
    forget(conversation) {
      waiting.delete(conversation);
      due.delete(conversation);
    },
  };
}
