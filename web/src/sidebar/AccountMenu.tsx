// The sidebar's foot: who is signed in, and the menu of settings, support,
// the update and signing out.
import { ChevronsUpDown, User } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { avatarInitial } from "../account/avatarInitial";
import { useAppStore } from "../stores/app";
import { useSupportStore } from "../stores/support";
import { offeredUpdate, useUpdateStore } from "../stores/update";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger, cx } from "../ui";
import { closePanel } from "./sidebarState";
import { Words } from "../texts/Words";

function Avatar({ nickname }: { nickname: string }) {
  const initial = avatarInitial(nickname);
  return initial ? (
    <span aria-hidden data-avatar className="flex size-7 items-center justify-center rounded-full bg-accent text-sm font-medium text-on-accent">
      {initial}
    </span>
  ) : (
    <span aria-hidden className="flex size-7 items-center justify-center rounded-full border border-line-strong text-fg-muted">
      <User className="size-4" />
    </span>
  );
}

function Dot({ label, className }: { label: string; className?: string }) {
  return <span role="img" aria-label={label} title={label} className={cx("size-2 rounded-full bg-accent", className)} />;
}

export function AccountMenu() {
  const t = useTexts();
  const unread = useSupportStore((s) => s.unread);
  const update = useUpdateStore(offeredUpdate);
  const onSupport = () => useSupportStore.getState().show(true);
  const onUpdate = () => useUpdateStore.getState().showPrompt();
  const { account, accountFailure, platform, showSettings, signOut } = useAppStore(
    useShallow((s) => ({
      account: s.account,
      accountFailure: s.accountFailure,
      platform: s.platform,
      showSettings: s.showSettings,
      signOut: s.signOut,
    })),
  );
  const signedIn = account != null;
  // Only an answer says this computer is signed out; a sign-in that could not
  // be checked reads as the service being out of reach.
  const signedOut = account === null;
  const name = signedIn ? account.nickname : signedOut ? t.notSignedIn : accountFailure ? t.serviceUnreachable : "";
  const nickname = account?.nickname.trim() ?? "";
  const dotLabel = update ? t.update.menu(update.version) : unread > 0 ? t.supportReplied : null;
  const choose = (action: () => void) => () => {
    closePanel();
    action();
  };

  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger
        data-account-menu
        className="m-2 flex shrink-0 items-center gap-2 rounded-md p-2 text-left text-sm hover:bg-surface data-[state=open]:bg-surface"
      >
        <span className="relative shrink-0">
          <Avatar nickname={nickname} />
          {dotLabel && <Dot label={dotLabel} className="absolute -top-0.5 -right-0.5 ring-2 ring-surface-muted" />}
        </span>
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="truncate font-medium">{name}</span>
          {signedOut && <span className="truncate text-xs text-fg-muted">{t.signInOrSignUp}</span>}
        </span>
        <ChevronsUpDown aria-hidden className="size-4 shrink-0 text-fg-muted" />
      </DropdownMenuTrigger>
      <DropdownMenuContent
        side="top"
        align="start"
        sideOffset={6}
        className="min-w-56"
        style={{ width: "max(14rem, var(--radix-dropdown-menu-trigger-width))" }}
      >
        <div className="px-2 py-1.5">
          <div className="truncate font-medium">{name}</div>
          {signedIn ? (
            <div className="truncate text-xs text-fg-muted">{account.email}</div>
          ) : signedOut ? (
            <div className="truncate text-xs text-fg-muted">{t.signInFootnote}</div>
          ) : (
            accountFailure && (
              <div className="text-xs text-fg-muted select-text">
                <Words text={errorText(t, accountFailure)} />
              </div>
            )
          )}
        </div>
        <DropdownMenuSeparator />
        {signedOut && (
          <>
            <DropdownMenuItem onSelect={choose(() => showSettings(true, "account"))}>{t.signInOrSignUp}</DropdownMenuItem>
            <DropdownMenuSeparator />
          </>
        )}
        <DropdownMenuItem onSelect={choose(() => showSettings(true))}>
          {t.settings}
          <span className="ml-auto text-xs text-fg-faint">{platform === "macos" ? "⌘," : "Ctrl+,"}</span>
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={choose(onSupport)}>
          {t.support}
          {unread > 0 && <Dot label={t.supportReplied} className="ml-auto" />}
        </DropdownMenuItem>
        {update && (
          <DropdownMenuItem onSelect={choose(onUpdate)} className="text-accent">
            {t.update.menu(update.version)}
          </DropdownMenuItem>
        )}
        {signedIn && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuItem
              onSelect={choose(() => void signOut().catch((error: unknown) => console.error("Could not sign out", error)))}
            >
              {t.signOutShort}
            </DropdownMenuItem>
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
