// When the window has drawn a conversation whole: a conversation shown again
// is drawn newest first and the rest after the paint, and the store holds
// its changes back until then. A change of the store while the rest is drawn
// in the background would make the rest be drawn at once, holding the page.
export const WHOLE_DRAWING_LIMIT_MS = 1000;

export interface WholeDrawing {
  // Resolves once `id` is told drawn whole, or after `limit` ms (a hidden
  // window draws nothing).
  wait(id: string, limit?: number): Promise<void>;
  told(id: string): void;
}

export function createWholeDrawing(): WholeDrawing {
  let waiting: { id: string; done: () => void } | null = null;
  return {
    wait(id, limit = WHOLE_DRAWING_LIMIT_MS) {
      waiting?.done();
      return new Promise<void>((resolve) => {
        const timer = setTimeout(() => mine.done(), limit);
        const mine = {
          id,
          done: () => {
            clearTimeout(timer);
            if (waiting === mine) waiting = null;
            resolve();
          },
        };
        waiting = mine;
      });
    },
    told(id) {
      if (waiting?.id === id) waiting.done();
    },
  };
}
