// A store's value read one frame late: it is drawn after the next paint, so
// that its change (and its layout, apart from the conversation's) never holds
// back the frame that paints what changed in the conversation. `select` must
// keep its identity (a function of the module).
import { useEffect, useState } from "react";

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
