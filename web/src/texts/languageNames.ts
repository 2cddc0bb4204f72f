// Language names as running text in each interface language writes them
// ("영어로 번역 중…", "Copy Korean"). Only the language pickers show each
// language by its own name.
import type { Language } from "../backend/types";
import type { InterfaceLanguage } from "./tables";

const NAMES: Record<InterfaceLanguage, Record<string, string>> = {
  en: {
    en: "English",
    "zh-Hans": "Simplified Chinese",
    "zh-Hant": "Traditional Chinese",
    ja: "Japanese",
    ko: "Korean",
    es: "Spanish",
    fr: "French",
    de: "German",
    pt: "Portuguese",
    it: "Italian",
    ru: "Russian",
    uk: "Ukrainian",
    pl: "Polish",
    nl: "Dutch",
    tr: "Turkish",
    ar: "Arabic",
    hi: "Hindi",
    id: "Indonesian",
    vi: "Vietnamese",
    th: "Thai",
  },
  ja: {
    en: "英語",
    "zh-Hans": "簡体字中国語",
    "zh-Hant": "繁体字中国語",
    ja: "日本語",
    ko: "韓国語",
    es: "スペイン語",
    fr: "フランス語",
    de: "ドイツ語",
    pt: "ポルトガル語",
    it: "イタリア語",
    ru: "ロシア語",
    uk: "ウクライナ語",
    pl: "ポーランド語",
    nl: "オランダ語",
    tr: "トルコ語",
    ar: "アラビア語",
    hi: "ヒンディー語",
    id: "インドネシア語",
    vi: "ベトナム語",
    th: "タイ語",
  },
  // Every name ends in a vowel, so the Korean texts write the particles after
  // it in that one form ("영어로", "중국어(간체)로").
  ko: {
    en: "영어",
    "zh-Hans": "중국어(간체)",
    "zh-Hant": "중국어(번체)",
    ja: "일본어",
    ko: "한국어",
    es: "스페인어",
    fr: "프랑스어",
    de: "독일어",
    pt: "포르투갈어",
    it: "이탈리아어",
    ru: "러시아어",
    uk: "우크라이나어",
    pl: "폴란드어",
    nl: "네덜란드어",
    tr: "튀르키예어",
    ar: "아랍어",
    hi: "힌디어",
    id: "인도네시아어",
    vi: "베트남어",
    th: "태국어",
  },
  "zh-Hans": {
    en: "英文",
    "zh-Hans": "简体中文",
    "zh-Hant": "繁体中文",
    ja: "日文",
    ko: "韩文",
    es: "西班牙文",
    fr: "法文",
    de: "德文",
    pt: "葡萄牙文",
    it: "意大利文",
    ru: "俄文",
    uk: "乌克兰文",
    pl: "波兰文",
    nl: "荷兰文",
    tr: "土耳其文",
    ar: "阿拉伯文",
    hi: "印地文",
    id: "印尼文",
    vi: "越南文",
    th: "泰文",
  },
};

// The name of a language code in the interface language's running text
// (English until that language is known); a code it does not name keeps its
// own name from the program's list, else the code.
export function languageNameInText(code: string, interfaceLanguage: string, languages: Language[]): string {
  const table = Object.hasOwn(NAMES, interfaceLanguage) ? NAMES[interfaceLanguage as InterfaceLanguage] : NAMES.en;
  return (Object.hasOwn(table, code) ? table[code] : undefined) ?? languages.find((l) => l.code === code)?.nativeName ?? code;
}
