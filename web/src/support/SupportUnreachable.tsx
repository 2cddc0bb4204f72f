// "Help & support" while a saved sign-in cannot be checked: the service is
// out of reach, which neither the chat nor the signed-out form can mend.
import type { CommandError } from "../backend";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Words } from "../texts/Words";
import { RetryButton } from "../ui";

export function SupportUnreachable({ failure }: { failure: CommandError }) {
  const t = useTexts();
  return (
    <div data-support-unreachable className="flex flex-col items-start gap-3 text-sm">
      <p className="text-fg-muted select-text">
        <Words text={errorText(t, failure)} />
      </p>
      <RetryButton size="sm" onRetry={() => useAppStore.getState().refreshAccount()}>
        {t.tryAgain}
      </RetryButton>
    </div>
  );
}
