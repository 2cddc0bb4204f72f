// A failed translation: its text, "Try again", and the way to Settings.
import { CircleAlert } from "lucide-react";
import { toCommandError } from "../backend";
import type { CommandError } from "../backend/errors";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button, RetryButton } from "../ui";
import { useConversationScope } from "./scope";
import { Words } from "../texts/Words";

export function ErrorActions({ error, messageId }: { error: CommandError; messageId: string }) {
  const texts = useTexts();
  const { actions } = useConversationScope();
  const signedOut = toCommandError(error).code === "signed_out";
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
        <Button size="sm" variant="ghost" onClick={showSettings}>
          {signedOut ? texts.openAccount : texts.openSettings}
        </Button>
      </div>
    </div>
  );
}
