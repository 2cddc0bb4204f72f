// The Account page: the sign-in form, or the account and its computers.
import { useEffect } from "react";
import { useAppStore } from "../stores/app";
import { AccountCard } from "./AccountCard";
import { ComputersList } from "./ComputersList";
import { SignInForm } from "./SignInForm";

export function AccountTab({ active }: { active: boolean }) {
  const account = useAppStore((s) => s.account);

  useEffect(() => {
    if (active) void useAppStore.getState().refreshAccount();
  }, [active]);

  if (account === undefined) return null;
  if (account === null) return <SignInForm />;
  return (
    <>
      <AccountCard account={account} />
      <ComputersList active={active} />
    </>
  );
}
