import { en } from "./en";
import { ja } from "./ja";

export type Texts = typeof en;
export type InterfaceLanguage = "en" | "ja" | "ko" | "zh-Hans";

export const textTables: Record<InterfaceLanguage, Texts> = {
  en,
  ja,
  // English stands in until these tables are written.
  ko: en,
  "zh-Hans": en,
};
