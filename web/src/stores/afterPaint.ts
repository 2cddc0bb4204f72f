// Work and values held until after the next paint, so that they never hold
// back the frame that paints what changed in the conversation.
import { useEffect, useState } from "react";

// A hidden window paints no frames: then the work runs after this long.
export const NO_FRAME_MS = 100;

// Runs `run` once, right after the next paint, or after NO_FRAME_MS when no
// frame comes.
export function afterNextPaint(run: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    clearTimeout(fallback);
    run();
  };
  const fallback = setTimeout(once, NO_FRAME_MS);
  requestAnimationFrame(() => setTimeout(once, 0));
}

// A store's value read one frame late: it is drawn after the next paint, so
// that its change (and its layout, apart from the conversation's) never holds
// back the frame that paints it. `select` must keep its identity (a function
// of the module).

interface Store<S> {
  getState(): S;
  subscribe(listener: (state: S) => void): () => void;
}

export function useAfterPaint<S, T>(store: Store<S>, select: (state: S) => T): T {
  const [value, setValue] = useState(() => select(store.getState()));
  useEffect(() => {
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The value as last selected, drawn or about to be.
    let last = value;
    const check = (state: S) => {
      const next = select(state);
      if (Object.is(next, last)) return;
      last = next;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      frame = requestAnimationFrame(() => {
        timer = setTimeout(() => setValue(last), 0);
      });
    };
    const unsubscribe = store.subscribe(check);
    // A change between the drawing and this effect.
    check(store.getState());
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [store, select]);
  return value;
}
