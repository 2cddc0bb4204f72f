// Sets or changes the password with a code sent to the account's address.
import { useEffect, useState, type FormEvent } from "react";
import { Loader2 } from "lucide-react";
import { backend, type AccountView } from "../backend";
import { useAppStore } from "../stores/app";
import { useTexts } from "../texts/useTexts";
import { Button, Dialog, DialogContent, DialogDescription, DialogTitle } from "../ui";
import { CodeInput } from "./CodeInput";
import { PasswordField } from "./PasswordField";
import { isFullCode, PASSWORD_MIN } from "./signIn";
import { useAttempt } from "./useAttempt";
import { useCountdown } from "./useCountdown";
import { Words } from "../texts/Words";

export function PasswordDialog({
  account,
  open,
  onOpenChange,
}: {
  account: AccountView;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const texts = useTexts();
  const language = useAppStore((s) => s.interfaceLanguage);
  const attempt = useAttempt();
  // Kept by address: closing Settings does not end the minute a code was sent in.
  const countdown = useCountdown(`password:${account.email}`);
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const busy = attempt.busy !== null;
  const { clearFailure } = attempt;
  const { running } = countdown;

  // Every opening starts afresh, except that a code sent within the last
  // minute still counts, wherever the dialog is opened from: its countdown
  // goes on and it can be typed in.
  useEffect(() => {
    if (!open) return;
    setCode("");
    setPassword("");
    setCodeSent(running());
    clearFailure();
  }, [open, clearFailure, running]);

  const askForCode = () =>
    attempt.run("code", async () => {
      await backend.sendSignInCode(account.email, language, "RESET_PASSWORD");
      setCodeSent(true);
      countdown.start();
    });

  const canSave = codeSent && isFullCode(code) && password.length >= PASSWORD_MIN && !busy;
  const save = (event?: FormEvent) => {
    event?.preventDefault();
    if (!canSave) return;
    void attempt.run("save", async () => {
      const updated = await backend.changePassword(code, password);
      useAppStore.getState().signedIn(updated);
      onOpenChange(false);
    });
  };

  const codeLabel = !codeSent
    ? texts.getCode
    : countdown.seconds > 0
      ? `${texts.resendCode} · ${texts.resendIn(countdown.seconds)}`
      : texts.resendCode;

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-[420px]!" closeLabel={texts.cancel}>
        <DialogTitle>{account.hasPassword ? texts.changePassword : texts.setPassword}</DialogTitle>
        <DialogDescription className="mt-1">{texts.codeWillBeSentTo(account.email)}</DialogDescription>
        <form onSubmit={save} noValidate className="mt-4 flex flex-col gap-3">
          <Button className="h-10 w-full" disabled={countdown.seconds > 0 || busy} onClick={() => void askForCode()}>
            {attempt.busy === "code" && <Loader2 className="size-4 animate-spin motion-reduce:animate-none" aria-hidden />}
            {codeLabel}
          </Button>
          <CodeInput id="password-code" label={texts.codePlaceholder} value={code} onChange={setCode} />
          <PasswordField
            value={password}
            onChange={setPassword}
            placeholder={texts.newPasswordPlaceholder}
            current={false}
          />
          {attempt.failure && (
            <p role="alert" className="text-sm text-danger select-text">
              <Words text={attempt.failure} />
            </p>
          )}
          <Button type="submit" variant="primary" className="h-10 w-full" disabled={!canSave}>
            {attempt.busy === "save" && <Loader2 className="size-4 animate-spin motion-reduce:animate-none" aria-hidden />}
            {texts.save}
          </Button>
        </form>
      </DialogContent>
    </Dialog>
  );
}
