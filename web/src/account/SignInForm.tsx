// Signed out: sign in with a password or an e-mailed code, create an
// account, or choose a new password.
import { useRef, useState, type FormEvent } from "react";
import { Loader2 } from "lucide-react";
import { backend, type SignInOutcome } from "../backend";
import { useAppStore } from "../stores/app";
import { useTexts } from "../texts/useTexts";
import { Button, Tabs, TabsList, TabsTrigger } from "../ui";
import { CodeInput } from "./CodeInput";
import { fieldClass, PasswordField } from "./PasswordField";
import {
  canSubmit,
  codePurpose,
  CODE_LENGTH,
  isEmailLike,
  needsCode,
  needsPassword,
  NICKNAME_MAX,
  sendsOnLastDigit,
  submitRequest,
  withMode,
  type SignInFields,
  type SignInMethod,
  type SignInMode,
  type SignInRequest,
} from "./signIn";
import { fieldsWithSentCode, forgetSentCode, keepSentCode, readSentCode } from "./sentCode";
import { useAttempt } from "./useAttempt";
import { useCountdown } from "./useCountdown";
import { Words } from "../texts/Words";

function send(request: SignInRequest): Promise<SignInOutcome> {
  switch (request.command) {
    case "register":
      return backend.register(request.email, request.code, request.nickname, request.password, request.language);
    case "resetPassword":
      return backend.resetPassword(request.email, request.code, request.password);
    case "signInWithPassword":
      return backend.signInWithPassword(request.email, request.password);
    case "verifySignInCode":
      return backend.verifySignInCode(request.email, request.code);
  }
}

const linkClass = "font-medium text-accent hover:underline";

export function SignInForm() {
  const texts = useTexts();
  const language = useAppStore((s) => s.interfaceLanguage);
  // A code mailed before the window was built again can still be typed.
  const [sentBefore] = useState(() => readSentCode());
  const [fields, setFields] = useState<SignInFields>(() => fieldsWithSentCode(sentBefore));
  const attempt = useAttempt();
  const countdown = useCountdown(undefined, sentBefore?.at);
  const codeInput = useRef<HTMLInputElement>(null);
  const { mode, method, email } = fields;
  const codeNeeded = needsCode(mode, method);
  const busy = attempt.busy !== null;

  const change = (changes: Partial<SignInFields>) => setFields((f) => ({ ...f, ...changes }));
  const setMode = (next: SignInMode) => {
    setFields((f) => withMode(f, next));
    forgetSentCode();
    attempt.clearFailure();
  };
  const setMethod = (next: SignInMethod) => {
    change({ method: next });
    attempt.clearFailure();
  };

  const signIn = (request: SignInRequest) =>
    attempt.run("submit", async () => {
      const outcome = await send(request);
      if (outcome.kind !== "signedIn") return;
      forgetSentCode();
      useAppStore.getState().signedIn(outcome.account);
    });

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (busy || !canSubmit(fields)) return;
    void signIn(submitRequest(fields, language));
  };

  const changeCode = (code: string) => {
    change({ code });
    if (code.length === CODE_LENGTH && sendsOnLastDigit(fields, busy))
      void signIn({ command: "verifySignInCode", email: email.trim(), code });
  };

  const askForCode = () =>
    attempt.run("code", async () => {
      const address = email.trim();
      await backend.sendSignInCode(address, language, codePurpose[mode]);
      change({ codeSentTo: address });
      keepSentCode({ email: address, mode, at: Date.now() });
      countdown.start();
      codeInput.current?.focus();
    });

  const heading = { signIn: texts.signedOutTitle, signUp: texts.signUpTitle, reset: texts.resetPasswordTitle }[mode];
  const body = { signIn: texts.signedOutBody, signUp: texts.signUpBody, reset: texts.resetPasswordBody }[mode];
  const submitLabel = { signIn: texts.signIn, signUp: texts.signUp, reset: texts.saveAndSignIn }[mode];

  const emailField = (
    <input
      type="email"
      className={fieldClass}
      value={email}
      placeholder={texts.emailAddress}
      aria-label={texts.emailAddress}
      autoComplete="email"
      spellCheck={false}
      autoFocus
      onChange={(event) => change({ email: event.target.value })}
    />
  );

  return (
    <div className="mx-auto flex w-full max-w-96 flex-col items-center py-4 text-center">
      <img src="/kavo-icon.svg" alt="" className="size-12" />
      <h2 className="mt-4 text-lg font-semibold">
        <Words text={heading} />
      </h2>
      <p className="mt-1 text-sm text-fg-muted">
        <Words text={body} />
      </p>

      {mode === "signIn" && (
        <Tabs value={method} onValueChange={(value) => setMethod(value as SignInMethod)} className="mt-5 w-full">
          <TabsList className="w-full">
            <TabsTrigger value="password" className="flex-1">
              {texts.byPassword}
            </TabsTrigger>
            <TabsTrigger value="code" className="flex-1">
              {texts.byCode}
            </TabsTrigger>
          </TabsList>
        </Tabs>
      )}

      <form onSubmit={submit} noValidate className="mt-5 flex w-full flex-col gap-3 text-left">
        {codeNeeded ? (
          <div className="flex gap-2">
            {emailField}
            <Button
              className="h-10 min-w-24 shrink-0"
              disabled={!isEmailLike(email) || countdown.seconds > 0 || busy}
              onClick={() => void askForCode()}
            >
              {attempt.busy === "code" ? (
                <Loader2 className="size-4 animate-spin motion-reduce:animate-none" aria-label={texts.getCode} />
              ) : countdown.seconds > 0 ? (
                texts.resendIn(countdown.seconds)
              ) : (
                texts.getCode
              )}
            </Button>
          </div>
        ) : (
          emailField
        )}

        {codeNeeded && (
          <>
            <CodeInput
              ref={codeInput}
              id="sign-in-code"
              label={texts.codePlaceholder}
              value={fields.code}
              onChange={changeCode}
            />
            {fields.codeSentTo !== null && (
              <p className="text-xs text-fg-muted">
                <Words text={texts.codeSentTo(fields.codeSentTo)} />
              </p>
            )}
          </>
        )}

        {mode === "signUp" && (
          <input
            className={fieldClass}
            value={fields.nickname}
            placeholder={texts.nicknamePlaceholder}
            aria-label={texts.nicknamePlaceholder}
            maxLength={NICKNAME_MAX}
            onChange={(event) => change({ nickname: event.target.value })}
          />
        )}

        {needsPassword(mode, method) && (
          <PasswordField
            value={fields.password}
            onChange={(password) => change({ password })}
            placeholder={mode === "signIn" ? texts.password : texts.newPasswordPlaceholder}
            current={mode === "signIn"}
          />
        )}

        {mode === "signIn" && method === "password" && (
          <div className="text-right text-sm">
            <button type="button" className={linkClass} onClick={() => setMode("reset")}>
              <Words text={texts.forgotPassword} />
            </button>
          </div>
        )}

        <Button type="submit" variant="primary" className="h-10 w-full" disabled={busy || !canSubmit(fields)}>
          {attempt.busy === "submit" && <Loader2 className="size-4 animate-spin motion-reduce:animate-none" aria-hidden />}
          {submitLabel}
        </Button>
      </form>

      {attempt.failure && (
        <p role="alert" className="mt-3 w-full text-sm text-danger select-text">
          <Words text={attempt.failure} />
        </p>
      )}

      <p className="mt-5 text-sm text-fg-muted">
        {mode === "signIn" && (
          <>
            <Words text={texts.noAccountYet} />{" "}
            <button type="button" className={linkClass} onClick={() => setMode("signUp")}>
              {texts.signUp}
            </button>
          </>
        )}
        {mode === "signUp" && (
          <>
            <Words text={texts.haveAccount} />{" "}
            <button type="button" className={linkClass} onClick={() => setMode("signIn")}>
              {texts.signIn}
            </button>
          </>
        )}
        {mode === "reset" && (
          <button type="button" className={linkClass} onClick={() => setMode("signIn")}>
            {texts.backToSignIn}
          </button>
        )}
      </p>
    </div>
  );
}
