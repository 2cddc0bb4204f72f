// Shared picture loads: one promise per picture, the 24 newest keys kept.
import type { AgentId, Picture } from "../backend/types";

export const PICTURE_CACHE = 24;

export type PictureLoader = (agent: AgentId, sessionId: string, picture: Picture) => Promise<string | null>;

export function pictureKey(agent: AgentId, sessionId: string, picture: Picture): string {
  return `${agent}:${sessionId}:${picture.at}:${picture.block}:${picture.file ?? ""}`;
}

export interface PictureCache {
  // A data address, or null when the picture cannot be shown.
  get(agent: AgentId, sessionId: string, picture: Picture): Promise<string | null>;
  has(agent: AgentId, sessionId: string, picture: Picture): boolean;
}

export function createPictureCache(load: PictureLoader, capacity = PICTURE_CACHE): PictureCache {
  // Insertion order is the order of forgetting; a hit does not refresh a key.
  const entries = new Map<string, Promise<string | null>>();
  return {
    get(agent, sessionId, picture) {
      const key = pictureKey(agent, sessionId, picture);
      const known = entries.get(key);
      if (known) return known;
      // Only an answer is remembered (a picture or a definite "gone"); a call
      // that failed may succeed when the picture is drawn again.
      const loading: Promise<string | null> = load(agent, sessionId, picture).catch(() => {
        if (entries.get(key) === loading) entries.delete(key);
        return null;
      });
      entries.set(key, loading);
      while (entries.size > capacity) entries.delete(entries.keys().next().value as string);
      return loading;
    },
    has(agent, sessionId, picture) {
      return entries.has(pictureKey(agent, sessionId, picture));
    },
  };
}

// Asks for a picture and hands the answer on, unless the returned cancel was
// called first (the view went away or shows another picture).
export function watchPicture(
  cache: PictureCache,
  agent: AgentId,
  sessionId: string,
  picture: Picture,
  onResult: (url: string | null) => void,
): () => void {
  let live = true;
  void cache.get(agent, sessionId, picture).then((url) => {
    if (live) onResult(url);
  });
  return () => {
    live = false;
  };
}
