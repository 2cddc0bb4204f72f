// The texts of the interface language the program resolved, and language names.
import type { Language } from "../backend/types";
import { useAppStore } from "../stores/app";
import { languageNameInText } from "./languageNames";
import { textTables, type InterfaceLanguage, type Texts } from "./tables";

export function isInterfaceLanguage(value: string): value is InterfaceLanguage {
  return Object.hasOwn(textTables, value);
}

export function textsFor(language: string): Texts {
  return isInterfaceLanguage(language) ? textTables[language] : textTables.en;
}

export function useTexts(): Texts {
  return textsFor(useAppStore((state) => state.interfaceLanguage));
}

// The native name of a language code from the program's list, else the code:
// what a language picker shows.
export function languageName(code: string, languages: Language[] = useAppStore.getState().languages): string {
  return languages.find((language) => language.code === code)?.nativeName ?? code;
}

// The name of a language code inside a sentence of the interface.
export function languageInText(
  code: string,
  languages: Language[] = useAppStore.getState().languages,
  interfaceLanguage: string = useAppStore.getState().interfaceLanguage,
): string {
  return languageNameInText(code, interfaceLanguage, languages);
}
