// Every text of the conversation, as GitHub Markdown. Raw HTML stays literal
// text (no raw-HTML plugin), images are never loaded, and links never move
// the window: http and https open in the user's browser (or say after the
// paragraph that holds the link that no app could), others do nothing.
// A long text is shown folded, and whole beyond a size as plain text.
import { createContext, memo, useContext, useState, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import type { Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { LinkFailure } from "../links/LinkFailure";
import type { CommandError } from "../backend/errors";
import { useOpenLink } from "../links/useOpenLink";
import { useAppStore } from "../stores/app";
import { useTexts } from "../texts/useTexts";
import { Button, cx } from "../ui";
import { foldedHead, MARKDOWN_CHARS } from "./longText";
import { createMarkdownCache } from "./markdownCache";
import { opensInBrowser } from "./markdownUrl";
import { PlainPieces } from "./PlainPieces";
import { LetGoOfBottom } from "./readingPlace";

// Opens a link's address; the place that holds the link says when no app
// could: after its paragraph, list item or cell, never inside the sentence
// around the link (or the block's end for a link elsewhere).
const LinkOpener = createContext<(url: string) => Promise<boolean>>(async () => false);

// On a line of its own, in the interface's language.
function FailureLine({ failure }: { failure: CommandError }) {
  const language = useAppStore((s) => s.interfaceLanguage);
  return (
    <div lang={language} className="my-1 text-[0.86em]">
      <LinkFailure failure={failure} />
    </div>
  );
}

// The failure of the links a place holds, and the opener its links use.
function useLinkPlace(): { failure: ReactNode; open: (url: string) => Promise<boolean> } {
  const { failure, open } = useOpenLink();
  return { failure: failure && <FailureLine failure={failure} />, open };
}

function ReplyLink({ href, children }: { href: string | undefined; children: ReactNode }) {
  const open = useContext(LinkOpener);
  const follow = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    if (href && opensInBrowser(href)) void open(href);
  };
  return (
    <a href={href} onClick={follow} onAuxClick={(event) => event.preventDefault()} className="text-accent underline underline-offset-2">
      {children}
    </a>
  );
}

function Paragraph({ children }: { children: ReactNode }) {
  const { failure, open } = useLinkPlace();
  return (
    <LinkOpener.Provider value={open}>
      <p className="my-2 first:mt-0 last:mb-0">{children}</p>
      {failure}
    </LinkOpener.Provider>
  );
}

function ListItem({ children, className }: { children: ReactNode; className?: string }) {
  const { failure, open } = useLinkPlace();
  return (
    <li className={className}>
      <LinkOpener.Provider value={open}>
        {children}
        {failure}
      </LinkOpener.Provider>
    </li>
  );
}

function Cell({ header, children, style }: { header: boolean; children: ReactNode; style?: CSSProperties }) {
  const { failure, open } = useLinkPlace();
  const Tag = header ? "th" : "td";
  return (
    <Tag style={style} className={cx("border border-line px-2 py-1 align-top", header && "text-left font-semibold")}>
      <LinkOpener.Provider value={open}>
        {header ? (
          <>
            {children}
            {failure}
          </>
        ) : (
          // A body cell's text wraps only past a readable measure.
          <div className="reply-cell">
            {children}
            {failure}
          </div>
        )}
      </LinkOpener.Provider>
    </Tag>
  );
}

const components: Components = {
  p: ({ children }) => <Paragraph>{children}</Paragraph>,
  li: ({ children, className }) => <ListItem className={className}>{children}</ListItem>,
  h1: ({ children }) => <h1 className="my-2 text-[1.3em] font-semibold first:mt-0">{children}</h1>,
  h2: ({ children }) => <h2 className="my-2 text-[1.18em] font-semibold first:mt-0">{children}</h2>,
  h3: ({ children }) => <h3 className="my-2 text-[1.06em] font-semibold first:mt-0">{children}</h3>,
  h4: ({ children }) => <h4 className="my-2 text-[1em] font-semibold first:mt-0">{children}</h4>,
  ul: ({ children, className }) => (
    <ul className={cx("my-2 list-disc pl-5 marker:text-fg-faint first:mt-0 last:mb-0", className === "contains-task-list" && "list-none pl-1")}>
      {children}
    </ul>
  ),
  ol: ({ children, start }) => (
    <ol start={start} className="my-2 list-decimal pl-5 marker:text-fg-faint first:mt-0 last:mb-0">
      {children}
    </ol>
  ),
  blockquote: ({ children }) => (
    <blockquote className="my-2 border-l-2 border-line-strong pl-3 text-fg-muted first:mt-0 last:mb-0">{children}</blockquote>
  ),
  hr: () => <hr className="my-3 border-line" />,
  a: ({ href, children }) => <ReplyLink href={href}>{children}</ReplyLink>,
  img: ({ alt, src }) => <span className="text-fg-muted">[{alt || (typeof src === "string" ? src : "")}]</span>,
  // Focusable, so that the keyboard can scroll what runs wider than the reply.
  pre: ({ children }) => (
    <pre tabIndex={0} className="scrolls-sideways my-2 overflow-x-auto rounded-md border border-line bg-surface-muted p-2.5 font-mono text-xs leading-normal first:mt-0 last:mb-0 [&>code]:border-0 [&>code]:bg-transparent [&>code]:p-0 [&>code]:text-[1em] [&>code]:[word-break:normal]">
      {children}
    </pre>
  ),
  code: ({ children, className }) => (
    <code className={cx("rounded-sm border border-line bg-surface-muted px-1 py-px font-mono text-[0.86em]", className)}>{children}</code>
  ),
  table: ({ children }) => (
    // The padding keeps the table's outer borders, which lie half outside it, in sight.
    <div tabIndex={0} className="scrolls-sideways my-2 overflow-x-auto p-px first:mt-0 last:mb-0">
      <table className="reply-table w-max min-w-full border-collapse text-[0.94em]">{children}</table>
    </div>
  ),
  th: ({ children, style }) => (
    <Cell header style={style}>
      {children}
    </Cell>
  ),
  td: ({ children, style }) => (
    <Cell header={false} style={style}>
      {children}
    </Cell>
  ),
};

const markdown = createMarkdownCache({ remarkPlugins: [remarkGfm], components });

export interface MarkdownTextProps {
  text: string;
  lang: string;
  secondary?: boolean;
  className?: string;
}

function MarkdownBlock({ text, lang, secondary = false, className }: MarkdownTextProps): ReactNode {
  const texts = useTexts();
  const [all, setAll] = useState(false);
  const letGo = useContext(LetGoOfBottom);
  const links = useLinkPlace();
  const head = all ? null : foldedHead(text);
  const plain = head === null && text.length > MARKDOWN_CHARS;
  return (
    <LinkOpener.Provider value={links.open}>
      <div
        lang={lang}
        className={cx(
          "select-text [overflow-wrap:anywhere]",
          secondary ? "text-[12.5px] leading-[1.6] text-fg-muted" : "text-sm leading-[1.65]",
          plain && "whitespace-pre-wrap",
          className,
        )}
      >
        {plain ? (
          <PlainPieces text={text} />
        ) : (
          markdown(head ?? text)
        )}
      </div>
      {head !== null && (
        <div className="mt-1 flex items-center gap-2">
          <span aria-hidden className="text-fg-faint">
            …
          </span>
          <Button size="sm" variant="ghost" className="h-6" onClick={() => {
              // Whoever unfolds it reads here, not at the end of the list.
              letGo();
              setAll(true);
            }}>
            {texts.showAll}
          </Button>
        </div>
      )}
      {links.failure}
    </LinkOpener.Provider>
  );
}

// Redrawn only when the text, language or style changes.
export const MarkdownText = memo(MarkdownBlock);
