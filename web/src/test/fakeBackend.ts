// A stand-in for the backend layer that records every command call in order.
// Screen and store tests use it through
//   vi.mock("<path>/backend", async (original) => {
//     const { fakeBackend } = await import("<path>/test/fakeBackend");
//     return { ...(await original<object>()), backend: fakeBackend.backend };
//   });
// and answer commands with `on` (a thrown value is the command's rejection).
import type { Backend } from "../backend";
import type { ContextTurn, Role } from "../backend/types";

export interface BackendCall {
  name: string;
  args: unknown[];
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Handler = (...args: any[]) => unknown;

export interface PendingTranslation {
  id: string;
  text: string;
  role: Role;
  context: ContextTurn[];
  snapshot(text: string): void;
  resolve(text: string): void;
  reject(error: unknown): void;
  // Answered, failed or cancelled already.
  settled: boolean;
}

// Answers of commands no test has set up.
const DEFAULTS: Record<string, unknown> = { listSessions: [], listConversations: [] };

export function createFakeBackend() {
  const calls: BackendCall[] = [];
  const handlers = new Map<string, Handler>();
  const pending: PendingTranslation[] = [];

  const backend = new Proxy({} as Backend, {
    get(_target, name) {
      if (typeof name !== "string") return undefined;
      return (...args: unknown[]) => {
        calls.push({ name, args });
        const handler = handlers.get(name);
        try {
          return Promise.resolve(handler ? handler(...args) : (DEFAULTS[name] ?? null));
        } catch (error) {
          return Promise.reject(error);
        }
      };
    },
  });

  return {
    backend,
    calls,
    pending,
    on(name: keyof Backend, handler: Handler) {
      handlers.set(name, handler);
    },
    // Translations wait until the test settles them through `pending`. With
    // `cancels`, as in the program, cancel_translation ends the running
    // translation of that id with "cancelled", and so does a new translation
    // under the same id.
    holdTranslations({ cancels = false }: { cancels?: boolean } = {}) {
      const cancel = (id: string) => {
        for (const p of pending) if (p.id === id && !p.settled) p.reject(commandError("cancelled"));
      };
      handlers.set("translate", (id: string, text: string, role: Role, context: ContextTurn[], onSnapshot: (t: string) => void) => {
        if (cancels) cancel(id);
        return new Promise<string>((resolve, reject) => {
          const p: PendingTranslation = {
            id,
            text,
            role,
            context,
            snapshot: onSnapshot,
            settled: false,
            resolve: (value) => {
              p.settled = true;
              resolve(value);
            },
            reject: (error) => {
              p.settled = true;
              reject(error);
            },
          };
          pending.push(p);
        });
      });
      if (cancels) handlers.set("cancelTranslation", (id: string) => cancel(id));
    },
    // The translations still running.
    live(): PendingTranslation[] {
      return pending.filter((p) => !p.settled);
    },
    named(name: keyof Backend): unknown[][] {
      return calls.filter((c) => c.name === name).map((c) => c.args);
    },
    names(): string[] {
      return calls.map((c) => c.name);
    },
    reset() {
      calls.length = 0;
      pending.length = 0;
      handlers.clear();
    },
  };
}

export type FakeBackend = ReturnType<typeof createFakeBackend>;

export const fakeBackend = createFakeBackend();

export function commandError(code: string, detail: string | null = null) {
  return { code, detail };
}

// Lets every pending promise callback run.
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

// Until after the next paint, when what waits for it is drawn.
export function nextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}
