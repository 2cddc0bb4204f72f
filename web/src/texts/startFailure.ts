// The one line shown when the program could not be reached at start. The
// settings (and so the interface language) are not known then. `log` is the
// log's path as the program writes it, or null when it writes none.
import type { InterfaceLanguage } from "./tables";

export const startFailure: Record<InterfaceLanguage, (log: string | null) => string> = {
  en: (log) => (log ? `Kavo could not start. Its log is in ${log}` : "Kavo could not start."),
  ja: (log) => (log ? `Kavo を起動できませんでした。ログは ${log} にあります。` : "Kavo を起動できませんでした。"),
  ko: (log) => (log ? `Kavo를 시작할 수 없습니다. 로그는 ${log}에 있습니다.` : "Kavo를 시작할 수 없습니다."),
  "zh-Hans": (log) => (log ? `Kavo 无法启动。日志位于 ${log}` : "Kavo 无法启动。"),
};
