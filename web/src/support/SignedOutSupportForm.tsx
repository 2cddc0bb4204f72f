// Writing to customer service without an account: the reply comes by e-mail.
import { CircleCheck } from "lucide-react";
import { useId, useState } from "react";
import { backend, toCommandError, type CommandError } from "../backend";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button, Switch } from "../ui";
import { Spinner } from "./Spinner";
import { Words } from "../texts/Words";

export function SignedOutSupportForm({ done }: { done: () => void }) {
  const texts = useTexts();
  const [email, setEmail] = useState("");
  const [body, setBody] = useState("");
  // On at first: the log holds no text the user translated.
  const [includeLog, setIncludeLog] = useState(true);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState<CommandError | null>(null);
  const ids = { email: useId(), log: useId(), hint: useId() };

  const canSend = email.includes("@") && body.trim() !== "" && !sending;

  const send = async () => {
    if (!canSend) return;
    setSending(true);
    setError(null);
    try {
      await backend.supportSignedOut(email.trim(), body.trim(), includeLog, useAppStore.getState().interfaceLanguage);
      setSent(true);
    } catch (failure) {
      setError(toCommandError(failure));
    } finally {
      setSending(false);
    }
  };

  if (sent) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-4 py-8 text-center">
        <CircleCheck className="size-10 text-success" aria-hidden />
        <p className="text-sm text-fg">
          <Words text={texts.supportSentByEmail} />
        </p>
        <Button variant="primary" onClick={done}>
          {texts.done}
        </Button>
      </div>
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <label htmlFor={ids.email} className="sr-only">
        {texts.supportEmail}
      </label>
      <input
        id={ids.email}
        type="email"
        value={email}
        placeholder={texts.supportEmail}
        onChange={(event) => setEmail(event.target.value)}
        className="h-9 rounded-lg border border-line bg-surface px-3 text-sm text-fg placeholder:text-fg-faint"
      />
      <textarea
        value={body}
        placeholder={texts.supportPlaceholder}
        aria-label={texts.supportPlaceholder}
        onChange={(event) => setBody(event.target.value)}
        className="min-h-32 w-full flex-1 resize-none rounded-lg border border-line bg-surface px-3 py-2 text-sm text-fg placeholder:text-fg-faint"
      />
      <div className="flex items-center justify-between gap-3">
        <div>
          <label htmlFor={ids.log} className="text-sm text-fg">
            {texts.supportIncludeLog}
          </label>
          <p id={ids.hint} className="text-xs text-fg-muted">
            <Words text={texts.supportIncludeLogHint} />
          </p>
        </div>
        <Switch id={ids.log} aria-describedby={ids.hint} checked={includeLog} onCheckedChange={setIncludeLog} />
      </div>
      {error && (
        <p role="alert" className="text-sm text-danger">
          <Words text={errorText(texts, error)} />
        </p>
      )}
      <div className="flex justify-end">
        <Button variant="primary" disabled={!canSend} onClick={() => void send()}>
          {sending && <Spinner />}
          {texts.supportSend}
        </Button>
      </div>
    </div>
  );
}
