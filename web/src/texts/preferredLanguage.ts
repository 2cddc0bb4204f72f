// The interface language the system prefers, for the moments before the
// program has answered: the first preferred language whose primary subtag is
// en, ja, ko or zh (zh gives Simplified Chinese); English otherwise.
import type { InterfaceLanguage } from "./tables";

const byPrimary: Record<string, InterfaceLanguage> = { en: "en", ja: "ja", ko: "ko", zh: "zh-Hans" };

export function preferredInterfaceLanguage(preferred: readonly string[]): InterfaceLanguage {
  for (const tag of preferred) {
    const primary = tag.split(/[-_]/)[0].toLowerCase();
    if (Object.hasOwn(byPrimary, primary)) return byPrimary[primary];
  }
  return "en";
}
