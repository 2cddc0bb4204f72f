import type { ReactNode } from "react";
import { Check, ChevronDown } from "lucide-react";
import { Select as S } from "radix-ui";
import { cx } from "./cx";
import { menuContent, menuItem } from "./menuStyles";

export type SelectOption = { value: string; label: ReactNode };

export type SelectProps = {
  value: string;
  onValueChange: (value: string) => void;
  options: SelectOption[];
  // Accessible name of the trigger when no visible label points at it.
  label?: string;
  // What the closed select shows, when not the chosen item's own label.
  valueText?: ReactNode;
  id?: string;
  disabled?: boolean;
  className?: string;
};

export function Select({ value, onValueChange, options, label, valueText, id, disabled, className }: SelectProps) {
  return (
    <S.Root value={value} onValueChange={onValueChange} disabled={disabled}>
      <S.Trigger
        id={id}
        aria-label={label}
        className={cx(
          "inline-flex h-9 min-w-40 items-center justify-between gap-2 rounded-md border border-line bg-surface px-3 text-sm",
          "hover:border-line-strong disabled:opacity-50",
          className,
        )}
      >
        <S.Value>{valueText}</S.Value>
        <S.Icon>
          <ChevronDown className="size-4 text-fg-muted" aria-hidden />
        </S.Icon>
      </S.Trigger>
      <S.Portal>
        <S.Content position="popper" sideOffset={4} className={cx(menuContent, "max-h-80")}>
          <S.Viewport>
            {options.map((option) => (
              <S.Item key={option.value} value={option.value} className={cx(menuItem, "pr-7")}>
                <S.ItemText>{option.label}</S.ItemText>
                <S.ItemIndicator className="absolute right-2">
                  <Check aria-hidden />
                </S.ItemIndicator>
              </S.Item>
            ))}
          </S.Viewport>
        </S.Content>
      </S.Portal>
    </S.Root>
  );
}
