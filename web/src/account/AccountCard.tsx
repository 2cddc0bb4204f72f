// Signed in: the nickname (renamed in place), the address, the password,
// the account id, and signing out.
import { useState, type ReactNode } from "react";
import { Pencil } from "lucide-react";
import { backend, type AccountView } from "../backend";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button, IconButton } from "../ui";
import { avatarInitial } from "./avatarInitial";
import { fieldClass } from "./PasswordField";
import { PasswordDialog } from "./PasswordDialog";
import { NICKNAME_MAX } from "./signIn";
import { useAttempt } from "./useAttempt";
import { Words } from "../texts/Words";

function InfoRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center gap-4 py-2.5 text-sm">
      <div className="w-32 shrink-0 text-fg-muted">{label}</div>
      <div className="flex min-w-0 flex-1 items-center gap-3 select-text">{children}</div>
    </div>
  );
}

export function AccountCard({ account }: { account: AccountView }) {
  const texts = useTexts();
  const attempt = useAttempt();
  const [editing, setEditing] = useState(false);
  const [nickname, setNickname] = useState(account.nickname);
  const [passwordOpen, setPasswordOpen] = useState(false);
  const [signOutFailure, setSignOutFailure] = useState<string | null>(null);
  const busy = attempt.busy !== null;
  const canRename = nickname.trim() !== "" && !busy;

  const startEditing = () => {
    setNickname(account.nickname);
    setEditing(true);
  };
  const rename = () => {
    if (!canRename) return;
    void attempt.run("rename", async () => {
      const renamed = await backend.rename(nickname.trim());
      useAppStore.getState().signedIn(renamed);
      setEditing(false);
    });
  };
  const signOut = async () => {
    setSignOutFailure(null);
    try {
      await useAppStore.getState().signOut();
    } catch (error) {
      setSignOutFailure(errorText(texts, error));
    }
  };
  const failure = attempt.failure ?? signOutFailure;

  return (
    <div className="rounded-lg border border-line bg-surface p-4">
      <div className="flex items-start gap-3">
        <div
          aria-hidden
          data-avatar
          className="flex size-12 shrink-0 items-center justify-center rounded-full bg-accent-soft text-lg font-semibold text-accent"
        >
          {avatarInitial(account.nickname)}
        </div>
        <div className="min-w-0 flex-1">
          {editing ? (
            <form
              className="flex items-center gap-2"
              onSubmit={(event) => {
                event.preventDefault();
                rename();
              }}
            >
              <input
                autoFocus
                className={`${fieldClass} h-8 max-w-56`}
                aria-label={texts.nickname}
                maxLength={NICKNAME_MAX}
                value={nickname}
                onChange={(event) => setNickname(event.target.value)}
              />
              <Button type="submit" size="sm" variant="primary" disabled={!canRename}>
                {texts.save}
              </Button>
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  setEditing(false);
                  setNickname(account.nickname);
                  attempt.clearFailure();
                }}
              >
                {texts.cancel}
              </Button>
            </form>
          ) : (
            <div className="flex items-center gap-1">
              <span className="truncate font-medium select-text" data-nickname>
                {account.nickname}
              </span>
              <IconButton label={texts.editNickname} icon={<Pencil />} className="size-7" onClick={startEditing} />
            </div>
          )}
          {failure && (
            <p role="alert" className="mt-1 text-sm text-danger select-text">
              <Words text={failure} />
            </p>
          )}
          <div className="mt-0.5 text-xs text-fg-muted">{texts.kavoAccount}</div>
        </div>
        <Button size="sm" onClick={() => void signOut()}>
          {texts.signOutShort}
        </Button>
      </div>

      {account.banned && (
        <div role="alert" className="mt-3 rounded-md bg-danger-soft px-3 py-2 text-sm">
          <div className="font-medium text-danger">
            <Words text={texts.bannedTitle} />
          </div>
          <div className="mt-0.5 select-text">
            <Words text={texts.bannedBody(account.bannedReason ?? "")} />
          </div>
        </div>
      )}

      <div className="mt-3 divide-y divide-line border-t border-line">
        <InfoRow label={texts.emailRow}>{account.email}</InfoRow>
        <InfoRow label={texts.passwordRow}>
          <span className={account.hasPassword ? "" : "text-fg-muted"}>
            <Words text={account.hasPassword ? texts.passwordSet : texts.passwordNotSet} />
          </span>
          <Button size="sm" className="ml-auto" data-password-button onClick={() => setPasswordOpen(true)}>
            {account.hasPassword ? texts.changePassword : texts.setPassword}
          </Button>
        </InfoRow>
        <InfoRow label={texts.accountId}>
          <span className="font-mono text-xs">{account.id}</span>
        </InfoRow>
      </div>

      <PasswordDialog account={account} open={passwordOpen} onOpenChange={setPasswordOpen} />
    </div>
  );
}
