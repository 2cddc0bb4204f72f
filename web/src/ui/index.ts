// Our small kit over Radix, styled once; screens build on these.
export { Button, type ButtonProps, type ButtonVariant, type ButtonSize } from "./Button";
export { IconButton, type IconButtonProps } from "./IconButton";
export { RetryButton, type RetryButtonProps } from "./RetryButton";
export { Tooltip, TooltipProvider } from "./Tooltip";
export { Dialog, DialogTrigger, DialogClose, DialogContent, DialogTitle, DialogDescription } from "./Dialog";
export {
  DropdownMenu,
  DropdownMenuTrigger,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuLabel,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
} from "./DropdownMenu";
export { ContextMenu, ContextMenuTrigger, ContextMenuContent, ContextMenuItem, ContextMenuSeparator } from "./ContextMenu";
export { Select, type SelectOption, type SelectProps } from "./Select";
export { Switch } from "./Switch";
export { Tabs, TabsList, TabsTrigger, TabsContent } from "./Tabs";
export { RadioGroup, RadioGroupItem } from "./RadioGroup";
export { Progress } from "./Progress";
export { cx } from "./cx";
