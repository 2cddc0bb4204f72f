// "Help & support" while the service cannot be asked: at the start, when a
// saved sign-in cannot be checked, or when the chat loses the service. The
// dialog's text says it is out of reach; this adds only what that does not
// say, and "Try again".
import type { CommandError } from "../backend";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Words } from "../texts/Words";
import { RetryButton } from "../ui";
import { isOutOfReach } from "./outOfReach";

export function SupportUnreachable({ failure, onRetry }: { failure: CommandError; onRetry: () => unknown }) {
  const t = useTexts();
  return (
    <div data-support-unreachable className="flex flex-col items-start gap-3 text-sm">
      {!isOutOfReach(failure) && (
        <p className="text-fg-muted select-text">
          <Words text={errorText(t, failure)} />
        </p>
      )}
      <RetryButton size="sm" onRetry={onRetry}>
        {t.tryAgain}
      </RetryButton>
    </div>
  );
}
