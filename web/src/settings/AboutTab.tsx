// The app's version and updates, the maker's pages, and help.
import type { ReactNode } from "react";
import { ExternalLink } from "lucide-react";
import { LinkFailure } from "../links/LinkFailure";
import { useOpenLink } from "../links/useOpenLink";
import { useSupportStore } from "../stores/support";
import { useTexts } from "../texts/useTexts";
import { Section } from "./Page";
import { UpdateCard } from "./UpdateCard";
import { websiteHost, websitePage } from "./website";
import { Words, words } from "../texts/Words";

const outward = <ExternalLink className="size-4 shrink-0 text-fg-muted" aria-hidden />;

// A row that opens a page of the website, and says in place when no app could.
function PageRow({ label, hint, url }: { label: string; hint?: ReactNode; url: string }) {
  const { failure, open } = useOpenLink();
  const shown = failure ? <LinkFailure failure={failure} /> : hint;
  return <LinkRow label={label} hint={shown} icon={outward} onOpen={() => void open(url)} />;
}

function LinkRow({ label, hint, icon, onOpen }: { label: string; hint?: ReactNode; icon?: ReactNode; onOpen: () => void }) {
  return (
    <button
      type="button"
      className="flex min-h-12 w-full items-center gap-4 px-4 py-3 text-left hover:bg-surface-muted"
      onClick={onOpen}
    >
      <span className="min-w-0 flex-1">
        <span className="block text-sm">
          <Words text={label} />
        </span>
        {hint && <span className="mt-0.5 block text-xs text-fg-muted">{words(hint)}</span>}
      </span>
      {icon}
    </button>
  );
}

export function AboutTab() {
  const texts = useTexts();
  return (
    <>
      <UpdateCard />
      <Section>
        <PageRow label={texts.website} hint={websiteHost()} url={websitePage("/")} />
        <PageRow label={texts.privacyPolicy} url={websitePage("/privacy")} />
        <PageRow label={texts.termsOfService} url={websitePage("/terms")} />
      </Section>
      <Section>
        <LinkRow label={texts.support} hint={texts.supportIntro} onOpen={() => useSupportStore.getState().show(true)} />
      </Section>
    </>
  );
}
