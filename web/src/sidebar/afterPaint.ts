// A store's value read one frame late: it is drawn after the next paint, so
// that its change (and its layout, apart from the conversation's) never holds
// back the frame that paints what changed in the conversation. `select` must
// keep its identity (a function of the module).
import { useEffect, useState } from "react";

interface Store<S> {
  getState(): S;
  subscribe(listener: (state: S, previous: S) => void): () => void;
}

export function useAfterPaint<S, T>(store: Store<S>, select: (state: S) => T): T {
  const [value, setValue] = useState(() => select(store.getState()));
  useEffect(() => {
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const later = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      frame = requestAnimationFrame(() => {
        timer = setTimeout(() => setValue(select(store.getState())), 0);
      });
    };
    const unsubscribe = store.subscribe((state, previous) => {
      if (!Object.is(select(state), select(previous))) later();
    });
    // A change between the drawing and this effect.
    if (!Object.is(select(store.getState()), value)) later();
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [store, select]);
  return value;
}
