// The Account page: the sign-in form, or the account and its computers; or,
// while a saved sign-in cannot be checked, why not.
import { useEffect } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { RetryButton } from "../ui";
import { AccountCard } from "./AccountCard";
import { ComputersList } from "./ComputersList";
import { SignInForm } from "./SignInForm";
import { Words } from "../texts/Words";

export function AccountTab({ active }: { active: boolean }) {
  const t = useTexts();
  const { account, failure } = useAppStore(useShallow((s) => ({ account: s.account, failure: s.accountFailure })));

  useEffect(() => {
    if (active) void useAppStore.getState().refreshAccount();
  }, [active]);

  if (account === undefined) {
    // Unknown because the service did not answer: no sign-in form, which
    // would say this computer is signed out.
    if (!failure) return null;
    return (
      <div data-account-unreachable className="flex flex-col items-start gap-3 text-sm">
        <p className="text-fg-muted select-text">
          <Words text={errorText(t, failure)} />
        </p>
        <RetryButton size="sm" onRetry={() => useAppStore.getState().refreshAccount()}>
          {t.tryAgain}
        </RetryButton>
      </div>
    );
  }
  if (account === null) return <SignInForm />;
  return (
    <>
      <AccountCard account={account} />
      <ComputersList active={active} />
    </>
  );
}
