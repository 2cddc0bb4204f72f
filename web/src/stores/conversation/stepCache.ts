// Remembers the translations of step and task-list texts across runs, in the
// web view's local storage.
import { STEP_CACHE_SIZE, STEP_CACHE_TEXT } from "./constants";
import { collapseSpace } from "./messageKinds";

export const STEP_CACHE_KEY = "kavo.steps";

export interface LanguagePair {
  aiLanguage: string;
  nativeLanguage: string;
}

export interface StepCache {
  lookup(languages: LanguagePair, text: string): string | undefined;
  store(languages: LanguagePair, text: string, translation: string): void;
}

type StorageLike = Pick<Storage, "getItem" | "setItem">;

export function stepCacheKey(languages: LanguagePair, text: string): string {
  return `${languages.aiLanguage}>${languages.nativeLanguage}\n${collapseSpace(text)}`;
}

function browserStorage(): StorageLike | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function createStepCache(storage: () => StorageLike | null = browserStorage): StepCache {
  let pairs: Map<string, string> | null = null;
  let persisted: StorageLike | null = null;
  let writePending = false;

  // A batch stores many steps at once: write the whole cache once after them.
  function persistSoon() {
    if (!persisted || writePending) return;
    writePending = true;
    queueMicrotask(() => {
      writePending = false;
      if (!persisted || !pairs) return;
      try {
        persisted.setItem(STEP_CACHE_KEY, JSON.stringify([...pairs]));
      } catch {
        // A full or refused storage keeps the cache in memory.
      }
    });
  }

  // Read once, at the first use. Broken content or no storage: memory only.
  function load(): Map<string, string> {
    if (pairs) return pairs;
    pairs = new Map();
    try {
      const where = storage();
      if (!where) return pairs;
      const raw = where.getItem(STEP_CACHE_KEY);
      const parsed: unknown = raw == null ? [] : JSON.parse(raw);
      if (Array.isArray(parsed)) {
        for (const item of parsed) {
          if (Array.isArray(item) && item.length === 2 && typeof item[0] === "string" && typeof item[1] === "string") {
            pairs.delete(item[0]);
            pairs.set(item[0], item[1]);
          }
        }
      }
      persisted = where;
    } catch {
      pairs.clear();
    }
    return pairs;
  }

  return {
    lookup(languages, text) {
      const cache = load();
      if (cache.size === 0) return undefined;
      const key = stepCacheKey(languages, text);
      const hit = cache.get(key);
      if (hit === undefined) return undefined;
      cache.delete(key);
      cache.set(key, hit);
      return hit;
    },
    store(languages, text, translation) {
      if (text.length > STEP_CACHE_TEXT || translation.trim() === "") return;
      const cache = load();
      const key = stepCacheKey(languages, text);
      cache.delete(key);
      cache.set(key, translation);
      while (cache.size > STEP_CACHE_SIZE) cache.delete(cache.keys().next().value as string);
      persistSoon();
    },
  };
}

export const stepCache: StepCache = createStepCache();
