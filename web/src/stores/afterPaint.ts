// Changes drawn one frame late, after the next paint, so that drawing them
// (and their layout, apart from the conversation's) never holds back the
// frame that paints what changed in the conversation.
import { useEffect, useState } from "react";

interface Store<S> {
  getState(): S;
  subscribe(listener: (state: S) => void): () => void;
}

// Runs `run` right after the next paint; answers what calls it off.
export function afterNextPaint(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

// A store's value read one frame late. `select` must keep its identity (a
// function of the module).
export function useAfterPaint<S, T>(store: Store<S>, select: (state: S) => T): T {
  const [value, setValue] = useState(() => select(store.getState()));
  useEffect(() => {
    let cancel = () => {};
    // The value as last selected, drawn or about to be.
    let last = value;
    const check = (state: S) => {
      const next = select(state);
      if (Object.is(next, last)) return;
      last = next;
      cancel();
      cancel = afterNextPaint(() => setValue(last));
    };
    const unsubscribe = store.subscribe(check);
    // A change between the drawing and this effect.
    check(store.getState());
    return () => {
      unsubscribe();
      cancel();
    };
  }, [store, select]);
  return value;
}
