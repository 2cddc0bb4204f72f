// What a place says when no app could open the address clicked there: the
// failure's own text, without the system's detail (English, and no help).
import type { CommandError } from "../backend/errors";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { PHRASED_CLASS, Phrased } from "../texts/Phrased";
import { useTexts } from "../texts/useTexts";
import { cx } from "../ui";

export function LinkFailure({ failure, className }: { failure: CommandError | null; className?: string }) {
  const texts = useTexts();
  const japanese = useAppStore((state) => state.interfaceLanguage === "ja");
  if (!failure) return null;
  const text = errorText(texts, { code: failure.code, detail: null });
  return (
    <span role="alert" className={cx("text-danger", japanese && PHRASED_CLASS, className)}>
      {japanese ? <Phrased text={text} /> : text}
    </span>
  );
}
