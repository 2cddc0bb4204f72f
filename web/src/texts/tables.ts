import { en } from "./en";

export type Texts = typeof en;
export type InterfaceLanguage = "en" | "ja" | "ko" | "zh-Hans";

export const textTables: Record<InterfaceLanguage, Texts> = {
  en,
  // English stands in until these tables are written.
  ja: en,
  ko: en,
  "zh-Hans": en,
};
