// A failed translation: its text, "Try again", and the way to Settings where
// Settings can mend it.
import { CircleAlert } from "lucide-react";
import { toCommandError } from "../backend";
import type { CommandError } from "../backend/errors";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button, RetryButton } from "../ui";
import { useConversationScope } from "./scope";
import { Words } from "../texts/Words";

// Failures that no setting mends: the service out of reach, or busy for a
// moment. Only waiting and "Try again" help.
const NOT_IN_SETTINGS = new Set(["network", "server_unreachable", "busy", "overloaded", "rate_limited", "too_many_requests", "unavailable"]);

export function ErrorActions({ error, messageId }: { error: CommandError; messageId: string }) {
  const texts = useTexts();
  const { actions } = useConversationScope();
  const { code } = toCommandError(error);
  const signedOut = code === "signed_out";
  const showSettings = () => useAppStore.getState().showSettings(true, signedOut ? "account" : null);
  return (
    <div className="flex flex-col gap-1.5">
      <p role="alert" className="flex items-start gap-1.5 text-[13px] text-danger select-text">
        <CircleAlert className="mt-0.5 size-3.5 shrink-0" aria-hidden />
        <span>
          <Words text={errorText(texts, error)} />
        </span>
      </p>
      <div className="flex gap-1.5">
        <RetryButton size="sm" retryKey={messageId} onRetry={() => actions.retry(messageId)}>
          {texts.tryAgain}
        </RetryButton>
        {!NOT_IN_SETTINGS.has(code) && (
          <Button size="sm" variant="ghost" onClick={showSettings}>
            {signedOut ? texts.openAccount : texts.openSettings}
          </Button>
        )}
      </div>
    </div>
  );
}
