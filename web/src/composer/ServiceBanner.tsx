// Attached above the message box when translating cannot work, or the
// account was stopped.
import { Ban, CloudOff, LogIn, Settings } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { useSupportStore } from "../stores/support";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button, RetryButton } from "../ui";
import { bannerCase } from "./serviceBanner";
import { Words } from "../texts/Words";

export function ServiceBanner() {
  const t = useTexts();
  const { serviceReady, provider, account, accountFailure, showSettings, refreshAccount } = useAppStore(
    useShallow((s) => ({
      serviceReady: s.serviceReady,
      provider: s.settings.provider,
      account: s.account,
      accountFailure: s.accountFailure,
      showSettings: s.showSettings,
      refreshAccount: s.refreshAccount,
    })),
  );
  const banner = bannerCase(serviceReady, provider, account, accountFailure);
  if (!banner) return null;

  const [icon, text, action, act] =
    banner.kind === "unreachable"
      ? [<CloudOff key="i" />, errorText(t, banner.failure), t.tryAgain, refreshAccount]
      : banner.kind === "banned"
      ? [<Ban key="i" />, t.bannedBody(banner.reason), t.support, () => useSupportStore.getState().show(true)]
      : banner.kind === "signIn"
        ? [<LogIn key="i" />, t.needsSignIn, t.signIn, () => showSettings(true, "account")]
        : [<Settings key="i" />, t.needsSetup, t.openSettings, () => showSettings(true)];

  return (
    <div
      role="status"
      data-service-banner={banner.kind}
      className="-mb-px flex items-center gap-2 rounded-t-xl border border-b-0 border-line bg-surface-muted px-3 py-2 text-sm [&>svg]:size-4 [&>svg]:shrink-0 [&>svg]:text-fg-muted"
    >
      {icon}
      <span className="min-w-0 flex-1">
        <Words text={text} />
      </span>
      {banner.kind === "unreachable" ? (
        <RetryButton size="sm" variant="primary" onRetry={act}>
          {action}
        </RetryButton>
      ) : (
        <Button size="sm" variant={banner.kind === "banned" ? "secondary" : "primary"} onClick={act}>
          {action}
        </Button>
      )}
    </div>
  );
}
