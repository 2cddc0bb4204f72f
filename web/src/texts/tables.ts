import { en } from "./en";
import { ja } from "./ja";
import { ko } from "./ko";

export type Texts = typeof en;
export type InterfaceLanguage = "en" | "ja" | "ko" | "zh-Hans";

export const textTables: Record<InterfaceLanguage, Texts> = {
  en,
  ja,
  ko,
  // English stands in until these tables are written.
  "zh-Hans": en,
};
