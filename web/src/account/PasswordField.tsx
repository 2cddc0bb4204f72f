// A password field with a button inside that shows or hides the characters.
import { useState } from "react";
import { Eye, EyeOff } from "lucide-react";
import { PASSWORD_MAX } from "./signIn";

export const fieldClass =
  "h-10 w-full rounded-md border border-line bg-surface px-3 text-sm placeholder:text-fg-faint disabled:opacity-50";

export function PasswordField({
  value,
  onChange,
  placeholder,
  current,
  id,
}: {
  value: string;
  onChange: (password: string) => void;
  placeholder: string;
  // The account's present password, or a new one.
  current: boolean;
  id?: string;
}) {
  const [shown, setShown] = useState(false);
  return (
    <div className="relative">
      <input
        id={id}
        type={shown ? "text" : "password"}
        className={`${fieldClass} pr-10`}
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        maxLength={PASSWORD_MAX}
        autoComplete={current ? "current-password" : "new-password"}
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
      />
      <button
        type="button"
        tabIndex={-1}
        aria-label={placeholder}
        aria-pressed={shown}
        onClick={() => setShown((s) => !s)}
        className="absolute inset-y-0 right-0 flex w-10 items-center justify-center text-fg-muted hover:text-fg"
      >
        {shown ? <EyeOff className="size-4" aria-hidden /> : <Eye className="size-4" aria-hidden />}
      </button>
    </div>
  );
}
