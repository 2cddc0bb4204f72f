// Six single-digit boxes over one input: paste, the system's one-time-code
// autofill and the caret come from input-otp.
import { forwardRef } from "react";
import { OTPInput, REGEXP_ONLY_DIGITS } from "input-otp";
import { cx } from "../ui";
import { CODE_LENGTH } from "./signIn";

export interface CodeInputProps {
  id: string;
  label: string;
  value: string;
  onChange: (code: string) => void;
  onComplete?: (code: string) => void;
  disabled?: boolean;
}

export const CodeInput = forwardRef<HTMLInputElement, CodeInputProps>(function CodeInput(
  { id, label, value, onChange, onComplete, disabled },
  ref,
) {
  return (
    <OTPInput
      ref={ref}
      id={id}
      aria-label={label}
      maxLength={CODE_LENGTH}
      pattern={REGEXP_ONLY_DIGITS}
      inputMode="numeric"
      autoComplete="one-time-code"
      value={value}
      onChange={onChange}
      onComplete={onComplete}
      disabled={disabled}
      pushPasswordManagerStrategy="none"
      noScriptCSSFallback={null}
      containerClassName="flex w-full gap-2 has-[:disabled]:opacity-50"
      render={({ slots }) => (
        <>
          {slots.map((slot, i) => (
            <div
              key={i}
              className={cx(
                "relative flex h-11 flex-1 items-center justify-center rounded-md border bg-surface text-lg tabular-nums",
                slot.isActive ? "border-accent ring-2 ring-focus/40" : "border-line",
              )}
            >
              {slot.char}
              {slot.hasFakeCaret && (
                <span aria-hidden className="pointer-events-none absolute h-5 w-px animate-pulse bg-fg motion-reduce:animate-none" />
              )}
            </div>
          ))}
        </>
      )}
    />
  );
});
