// The one line shown when the program could not be reached at start. The
// settings (and so the interface language) are not known then.
import type { InterfaceLanguage } from "./tables";

export const LOG_PATH = "~/.local/state/app.kavo.desktop/logs/kavo.log";

export const startFailure: Record<InterfaceLanguage, (log: string) => string> = {
  en: (log) => `Kavo could not start. Its log is in ${log}`,
  ja: (log) => `Kavo を起動できませんでした。ログは ${log} にあります。`,
  ko: (log) => `Kavo를 시작할 수 없습니다. 로그는 ${log}에 있습니다.`,
  "zh-Hans": (log) => `Kavo 无法启动。日志位于 ${log}`,
};
