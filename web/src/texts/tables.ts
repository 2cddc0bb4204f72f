import { en } from "./en";
import { ja } from "./ja";
import { ko } from "./ko";
import { zhHans } from "./zh-Hans";

export type Texts = typeof en;
export type InterfaceLanguage = "en" | "ja" | "ko" | "zh-Hans";

export const textTables: Record<InterfaceLanguage, Texts> = {
  en,
  ja,
  ko,
  "zh-Hans": zhHans,
};
