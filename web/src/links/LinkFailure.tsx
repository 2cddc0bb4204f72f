// What a place says when no app could open the address clicked there: the
// failure's own text, without the system's detail (English, and no help).
import type { CommandError } from "../backend/errors";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Words } from "../texts/Words";
import { cx } from "../ui";

export function LinkFailure({ failure, className }: { failure: CommandError | null; className?: string }) {
  const texts = useTexts();
  if (!failure) return null;
  const text = errorText(texts, { code: failure.code, detail: null });
  return (
    <span role="alert" className={cx("text-danger", className)}>
      <Words text={text} />
    </span>
  );
}
